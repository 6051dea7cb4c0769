// SPDX-License-Identifier: MIT
#include "dev/lsp/protocol/protocol_json.h"

#include <algorithm>

namespace {

// Turns the server's typed values into the JSON shapes of LSP, and reads positions and ranges back
// out of request parameters. The larger conversions build on the smaller ones: a diagnostic holds
// ranges and locations, a location holds a range, a range holds two positions. In the other
// direction positionOf and rangeOf pass their lines and columns through clamped, so a number from
// the client cannot fall outside 32 bits. Nothing here keeps state between calls.
Json toJson(const Position& position) {
  return {{"line", position.line}, {"character", position.column}};
}

Json markdownContent(const std::string& text) { return {{"kind", "markdown"}, {"value", text}}; }

// Any number a client sends, negative, past 2^32 or with a fraction, as a
// line or column; the document then clamps it to its text.
std::uint32_t clamped(const Json& object, const char* key) {
  const Json* value = member(object, key);
  // A float is capped before the cast, because casting a double past the target's range is
  // undefined. 2.7 gives 2, 1e10 gives 4294967295, and 0.5 or -3.0 gives 0.
  if (value != nullptr && value->is_number_float()) {
    const double number = value->get<double>();
    return number >= 1.0 ? static_cast<std::uint32_t>(std::min<double>(number, UINT32_MAX)) : 0;
  }
  // Clamped while still a signed 64-bit value, so -1 becomes 0 and not 4294967295.
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(integerMember(object, key).value_or(0), 0, UINT32_MAX));
}

}  // namespace

Json toJson(const Range& range) { return {{"start", toJson(range.start)}, {"end", toJson(range.end)}}; }

Json toJson(const Location& location) {
  return {{"uri", location.uri}, {"range", toJson(location.range)}};
}

Json toJson(const Diagnostic& diagnostic) {
  Json json = {{"range", toJson(diagnostic.range)},
               {"severity", static_cast<int>(diagnostic.severity)},
               {"source", diagnostic.source},
               {"message", diagnostic.message}};
  // One code at most: the text wins over the number, and with neither the member is left out.
  if (diagnostic.codeText)
    json["code"] = *diagnostic.codeText;
  else if (diagnostic.codeNumber)
    json["code"] = *diagnostic.codeNumber;
  if (!diagnostic.related.empty()) {
    Json related = Json::array();
    for (const RelatedInformation& information : diagnostic.related)
      related.push_back(
          {{"location", toJson(information.location)}, {"message", information.message}});
    json["relatedInformation"] = std::move(related);
  }
  return json;
}

Json toJson(const Hover& hover) { return {{"contents", markdownContent(hover.markdown)}}; }

Json toJson(const DocumentSymbol& symbol) {
  return {{"name", symbol.name},
          {"detail", symbol.detail},
          {"kind", static_cast<int>(symbol.kind)},
          {"range", toJson(symbol.range)},
          {"selectionRange", toJson(symbol.selectionRange)}};
}

Json toJson(const CompletionList& list) {
  Json items = Json::array();
  // CompletionItemKind: Snippet, Variable, Function.
  constexpr int kinds[] = {14, 6, 3};
  // The item's own kind is the index into the table, so its enumerators must count from 0 in the
  // table's order.
  for (const CompletionItem& item : list.items) {
    Json json = {{"label", item.label},
                 {"kind", kinds[static_cast<int>(item.kind)]},
                 {"detail", item.detail},
                 {"documentation", markdownContent(item.documentation)},
                 {"filterText", item.filterText},
                 {"textEdit", {{"range", toJson(item.range)}, {"newText", item.newText}}}};
    if (item.snippet)
      json["insertTextFormat"] = 2;  // InsertTextFormat.Snippet
    if (!item.sortText.empty())
      json["sortText"] = item.sortText;
    items.push_back(std::move(json));
  }
  // A list marked complete lets the client go on filtering it by filterText while the user types,
  // without a new request.
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

Json toJson(const SemanticTokens& tokens) { return {{"data", tokens.data}}; }

std::optional<Range> rangeOf(const Json& params) {
  const Json* range = member(params, "range");
  const Json* start = range != nullptr ? member(*range, "start") : nullptr;
  const Json* end = range != nullptr ? member(*range, "end") : nullptr;
  // Both ends are needed; a line or character missing inside one of them just counts as 0.
  if (start == nullptr || end == nullptr)
    return std::nullopt;
  return Range{{clamped(*start, "line"), clamped(*start, "character")},
               {clamped(*end, "line"), clamped(*end, "character")}};
}

Position positionOf(const Json& params) {
  const Json* position = member(params, "position");
  if (position == nullptr)
    return {};
  return {clamped(*position, "line"), clamped(*position, "character")};
}
