// SPDX-License-Identifier: MIT
#include "dev/lsp/analysis_lines.h"

#include "dev/lsp/protocol/json_access.h"
#include "platform/platform.h"

#include <algorithm>

namespace {

// Trace writes each event's "event" member first: a line is known by its
// start, so only the lines asked for are parsed, whatever a trace's size.
constexpr std::string_view statementEvent = "{\"event\":\"statement\"";
constexpr std::string_view writeEvent = "{\"event\":\"write\"";
constexpr std::string_view includeEvent = "{\"event\":\"include\"";
constexpr std::string_view errorEvent = "{\"event\":\"error\"";

// Calls `visit` with each line of the JSON Lines.
template <typename Visit> void eachLine(std::string_view raw, Visit visit) {
  while (!raw.empty()) {
    const std::size_t newline = raw.find('\n');
    visit(raw.substr(0, newline));
    if (newline == std::string_view::npos)
      return;
    raw.remove_prefix(newline + 1);
  }
}

Json parsed(std::string_view line) { return Json::parse(line, nullptr, false); }

std::uint32_t lineNumber(const Json& object, const char* key) {
  const std::optional<std::int64_t> number = integerMember(object, key);
  return number && *number > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(*number, UINT32_MAX))
                               : 0;
}

std::vector<std::string> stringList(const Json& object, const char* key) {
  std::vector<std::string> texts;
  const Json* list = member(object, key);
  if (list == nullptr || !list->is_array())
    return texts;
  for (const Json& item : *list)
    if (item.is_string())
      texts.push_back(bytesOfLatin1(item.get<std::string>()));
  return texts;
}

TracedError errorOf(const Json& event) {
  TracedError error;
  if (const std::optional<std::int64_t> runtime = integerMember(event, "runtime")) {
    error.runtime = true;
    error.number = static_cast<int>(*runtime);
    error.message = runtimeErrorReport(childString(event, "operation"), childString(event, "name"),
                                       error.number);
    return error;
  }
  error.number = static_cast<int>(integerMember(event, "number").value_or(0));
  error.source = childString(event, "source");
  error.line = lineNumber(event, "line");
  error.statement = childString(event, "statement");
  error.message = stringMember(event, "message") ? childString(event, "message")
                                                 : "error " + std::to_string(error.number);
  error.chain = stringList(event, "chain");
  error.notes = stringList(event, "notes");
  error.missingName = childString(event, "name");
  if (const Json* closest = member(event, "closest"); closest != nullptr && closest->is_array())
    for (const Json& entry : *closest)
      error.closest.push_back({childString(entry, "definition"), lineNumber(entry, "rule_line"),
                               childString(entry, "pattern"), lineNumber(entry, "stopped_at")});
  return error;
}

TracedStatement statementOf(const Json& event) {
  TracedStatement statement;
  statement.source = childString(event, "source");
  statement.line = lineNumber(event, "line");
  statement.depth = lineNumber(event, "depth");
  statement.text = childString(event, "text");
  statement.definition = childString(event, "definition");
  statement.ruleLine = lineNumber(event, "rule_line");
  statement.pattern = childString(event, "pattern");
  statement.captures = stringList(event, "captures");
  return statement;
}

}  // namespace

TraceSummary readTraceSummary(std::string_view raw) {
  TraceSummary summary;
  eachLine(raw, [&](std::string_view line) {
    if (line.starts_with(includeEvent))
      summary.included.push_back(childString(parsed(line), "source"));
    else if (line.starts_with(errorEvent))
      summary.error = errorOf(parsed(line));
  });
  return summary;
}

std::vector<TracedStatement> readTracedStatements(std::string_view raw) {
  std::vector<TracedStatement> statements;
  eachLine(raw, [&](std::string_view line) {
    if (line.starts_with(statementEvent)) {
      statements.push_back(statementOf(parsed(line)));
      return;
    }
    if (statements.empty())
      return;
    if (line.starts_with(writeEvent)) {
      const Json event = parsed(line);
      statements.back().writes.emplace_back(childString(event, "stream"),
                                            childString(event, "text"));
    } else if (line.starts_with(includeEvent)) {
      // The trace does not say when a generated statement ends, so the
      // include goes to the source's statement, where go to definition asks.
      auto owner = std::find_if(statements.rbegin(), statements.rend(),
                                [](const TracedStatement& s) { return s.depth == 0; });
      if (owner != statements.rend() && owner->included.empty())
        owner->included = childString(parsed(line), "source");
    }
  });
  return statements;
}

std::uint32_t lastStatementLine(std::string_view raw, const std::string& name) {
  std::size_t end = raw.size();
  while (end > 0) {
    const std::size_t start = raw.rfind('\n', end - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view line = raw.substr(from, end - from);
    end = start == std::string_view::npos ? 0 : start;
    if (!line.starts_with(statementEvent))
      continue;
    const Json event = parsed(line);
    if (childString(event, "source") == name)
      return lineNumber(event, "line");
  }
  return 0;
}

DefinitionLines readDefinitionLines(std::string_view raw) {
  DefinitionLines lines;
  eachLine(raw, [&](std::string_view line) {
    const Json entry = parsed(line);
    if (member(entry, "class") != nullptr) {
      lines.findings.push_back({lineNumber(entry, "line"), childString(entry, "class"),
                                childString(entry, "text"), lineNumber(entry, "earlier_line")});
    } else if (member(entry, "rule") != nullptr) {
      lines.rules.push_back({lineNumber(entry, "rule"), childString(entry, "pattern"),
                             lineNumber(entry, "body"), false});
    } else if (member(entry, "header_end") != nullptr) {
      lines.headerEnd = lineNumber(entry, "header_end");
    } else if (member(entry, "problem") != nullptr) {
      lines.problem = childString(entry, "problem");
    }
  });
  return lines;
}
