// SPDX-License-Identifier: MIT
#include "dev/lsp/lsp.h"

#include "definitions/definitions.h"

#include <chrono>
#include <filesystem>
#include <set>

namespace {

// Sources in a definition's folder that references reads from the disk, and
// the time it may spend compiling them: a folder of slow programs must not
// keep the server from answering.
constexpr std::size_t maxFolderSources = 200;
// The clock is read between compiles, not during one, so a source started just before the deadline
// still runs to its own limits.
constexpr auto folderBudget = std::chrono::seconds(5);

Json markdown(const std::string& text) {
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

std::string singleQuoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The statements a source line started (depth 0), in order.
std::vector<const TracedStatement*> lineStatements(const SourceTrace& trace,
                                                    const std::string& name, std::uint32_t line,
                                                    bool generatedToo) {
  // The result points into trace.statements, so the trace must outlive it and its statements must
  // not change while it is in use.
  std::vector<const TracedStatement*> found;
  for (const TracedStatement& statement : trace.statements)
    if (statement.line == line && statement.source == name && (generatedToo || statement.depth == 0))
      found.push_back(&statement);
  return found;
}

// Gives one statement as plain text, indented two spaces per depth, so generated statements stand
// under the one that started them. Captures are numbered from 1, as %1, %2 and so on. Each piece
// ends with a newline, which the hover's closing fence relies on.
std::string statementHover(const TracedStatement& statement) {
  const std::string margin(2 * statement.depth, ' ');
  std::string text = margin + singleQuoted(statement.text) + "\n" + margin + "  rule " +
                     statement.definition + ":" + std::to_string(statement.ruleLine) + " " +
                     singleQuoted(statement.pattern) + "\n";
  for (std::size_t i = 0; i < statement.captures.size(); ++i)
    text += margin + "    %" + std::to_string(i + 1) + " " + singleQuoted(statement.captures[i]) + "\n";
  for (const auto& [stream, line] : statement.writes)
    text += margin + "  " + stream + " " + singleQuoted(line) + "\n";
  if (!statement.included.empty())
    text += margin + "  include " + singleQuoted(statement.included) + "\n";
  return text;
}

Json sourceHover(Document& document, Position position) {
  SourceTrace& trace = *document.trace;
  // This must come before lineStatements, which reads the statements and keeps pointers to them.
  parseStatements(trace);
  const std::uint32_t line = position.line + 1;
  std::string text;
  for (const TracedStatement* statement :
       lineStatements(trace, baseName(document.path), line, true))
    text += statementHover(*statement);
  // Compared by mainLine, so an error inside an include also shows when hovering over the line
  // that includes it.
  if (trace.error && trace.error->mainLine == line)
    text += "error: " + trace.error->message + "\n";
  if (text.empty())
    return nullptr;
  return markdown("```text\n" + text + "```");
}

// The statement under the cursor: the pieces of a line are cut at ";".
const TracedStatement* statementAt(Document& document, Position position) {
  SourceTrace& trace = *document.trace;
  parseStatements(trace);
  // Generated statements are left out, since the pieces counted below are those written in the
  // line itself.
  const std::vector<const TracedStatement*> statements =
      lineStatements(trace, baseName(document.path), position.line + 1, false);
  if (statements.empty())
    return nullptr;
  // A position past the end of the text is held to the last line, so the index stays inside the
  // table.
  const std::size_t lineStart = document.lines.lineStarts[std::min<std::size_t>(
      position.line, document.lines.lineStarts.size() - 1)];
  const std::size_t offset = byteOffset(document.lines, position, server.encoding) - lineStart;
  const std::string_view text = lineText(document.lines, position.line);
  // The number of ";" before the cursor is the index of its piece: in "a; b; c" with the cursor at
  // byte 4 one is counted, which gives the second statement. The offset is held to the line's
  // length so that the iterator cannot pass its end.
  const auto index = static_cast<std::size_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), ';'));
  // A line can have fewer traced statements than pieces, for instance when the compile stopped in
  // it; the last one traced then answers.
  return statements[std::min(index, statements.size() - 1)];
}

// The cursor's column in bytes, whatever units the client counts in, for code that indexes the
// line's text directly.
std::uint32_t columnIn(Document& document, Position position) {
  const std::size_t lineStart = document.lines.lineStarts[std::min<std::size_t>(
      position.line, document.lines.lineStarts.size() - 1)];
  return static_cast<std::uint32_t>(byteOffset(document.lines, position, server.encoding) -
                                    lineStart);
}

// Goes from the outside in: lines outside the rules, then the pattern line, the end line and at
// last the body. Each test relies on those before it.
Json definitionHover(Document& document, Position position) {
  const DefinitionReport& report = *document.report;
  const std::uint32_t line = position.line + 1;
  const OutlineRule* rule = ruleAtLine(report, line);
  if (rule == nullptr)
    return report.headerEnd > 0 && line < report.headerEnd
               ? markdown("A header line: every output of the language begins with it.")
               : Json(nullptr);
  if (line == rule->line)
    return markdown(patternHelp(report, *rule));
  if (line > rule->line + rule->bodyLines)
    return markdown("The end line of the rule at line " + std::to_string(rule->line) + ".");
  const std::string_view text = lineText(document.lines, position.line);
  // Help on the capture under the cursor comes first, being the more specific; help on the line as
  // a whole is the fallback.
  std::string help = captureHelp(text, columnIn(document, position), rule->pattern);
  if (help.empty())
    help = bodyLineHelp(text);
  return help.empty() ? Json(nullptr) : markdown(help);
}

// Gives the statement's range in its line, or the whole line when the statement is empty or not
// found there. The caller's map keeps each file's text for the length of one request, so many
// statements of one file cost one read.
Json statementRangeIn(const std::string& path, std::uint32_t line, const std::string& statement,
                      std::map<std::string, std::optional<TextLines>>& texts) {
  auto found = texts.find(path);
  // A failed read is stored as well, as an empty optional, so an unreadable file is not tried
  // again for each statement.
  if (found == texts.end())
    found = texts.emplace(path, fileText(path)).first;
  // This empty range at the line's start stands when the file has no text to measure.
  Json range = {{"start", {{"line", line}, {"character", 0}}},
                {"end", {{"line", line}, {"character", 0}}}};
  if (found->second) {
    const std::string_view text = lineText(*found->second, line);
    const std::size_t at = statement.empty() ? std::string_view::npos : text.find(statement);
    const std::size_t from = at == std::string_view::npos ? 0 : at;
    const std::size_t to = at == std::string_view::npos ? text.size() : at + statement.size();
    range["start"]["character"] = columnsOf(text.substr(0, from), server.encoding);
    range["end"]["character"] = columnsOf(text.substr(0, to), server.encoding);
  }
  return range;
}

// The sources whose statements references looks at: the open ones that use
// the definition, and those of its language in its folder.
std::vector<std::string> sourcesOf(const Document& definition) {
  std::vector<std::string> paths;
  for (auto& [path, document] : server.documents) {
    if (document->kind == DocumentKind::definition)
      continue;
    // Brings the document's results up to date before its trace is asked which files it used.
    checkDocument(*document);
    if (!document->trace)
      continue;
    const std::vector<std::string>& used = document->trace->filesUsed;
    if (std::find(used.begin(), used.end(), definition.path) != used.end())
      paths.push_back(path);
  }
  std::string language = baseName(definition.path);
  // Cuts the last four characters off the definition's name and takes the rest as the extension of
  // its sources. The name must have at least four, or the unsigned size would wrap round.
  language.resize(language.size() - 4);
  std::error_code failure;
  std::vector<std::string> onDisk;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folderOf(definition.path), failure)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(failure) && sourceExtension(name) == "." + language)
      onDisk.push_back(normalPath(name, folderOf(definition.path)));
  }
  // A folder is listed in no fixed order; sorting makes the same files come first each time when
  // the limit or the time cuts the list.
  std::sort(onDisk.begin(), onDisk.end());
  // The limit counts the open sources already in the list, which are themselves added without a
  // limit. A file that is open and also on the disk is kept once.
  for (const std::string& path : onDisk)
    if (paths.size() < maxFolderSources && std::find(paths.begin(), paths.end(), path) == paths.end())
      paths.push_back(path);
  return paths;
}

}  // namespace

Json hoverAt(Document& document, Position position) {
  if (document.trace)
    return sourceHover(document, position);
  if (document.report)
    return definitionHover(document, position);
  return nullptr;
}

Json definitionAt(Document& document, Position position) {
  if (document.trace) {
    const TracedStatement* statement = statementAt(document, position);
    if (statement == nullptr)
      return nullptr;
    const std::string& folder = document.trace->folder;
    // A statement that included a file leads to that file, at its first line; others lead to the
    // rule that took them.
    if (!statement->included.empty())
      return locationOfLine(normalPath(statement->included, folder), 0);
    return locationOfLine(normalPath(statement->definition, folder),
                          statement->ruleLine > 0 ? statement->ruleLine - 1 : 0);
  }
  if (!document.report)
    return nullptr;
  const OutlineRule* rule = ruleAtLine(*document.report, position.line + 1);
  // A pattern line generates nothing, so just the other lines of a rule can lead on.
  if (rule == nullptr || position.line + 1 == rule->line)
    return nullptr;
  const std::optional<std::string> statement =
      generatedStatement(lineText(document.lines, position.line));
  // The taker is looked for in this same definition, which is why the location uses the document's
  // own path.
  const OutlineRule* taker = statement ? ruleTaking(*document.report, *statement) : nullptr;
  return taker == nullptr ? Json(nullptr) : locationOfLine(document.path, taker->line - 1);
}

// Finds the statements a rule took by looking through the traces of the sources that may use it.
// The cursor may be on any line that ruleAtLine gives to the rule. The answer may be partial:
// sources not compiled in time are left out without a sign.
Json referencesAt(Document& document, Position position, bool withDeclaration) {
  Json locations = Json::array();
  if (!document.report)
    return locations;
  const OutlineRule* rule = ruleAtLine(*document.report, position.line + 1);
  if (rule == nullptr)
    return locations;
  const std::uint32_t ruleLine = rule->line;
  if (withDeclaration)
    locations.push_back(locationOfLine(document.path, ruleLine - 1));
  std::map<std::string, std::optional<TextLines>> texts;
  std::set<std::string> seen;
  const std::string definitionPath = document.path;
  // Taken before sourcesOf runs, so the time spent checking open documents counts against the
  // budget too.
  const auto deadline = std::chrono::steady_clock::now() + folderBudget;
  for (const std::string& path : sourcesOf(document)) {
    Document* open = documentAt(path);
    const bool tracedAlready = open != nullptr && open->trace;
    // Skips instead of stopping, because a source that is already traced costs no compile and is
    // still searched after the deadline.
    if (!tracedAlready && std::chrono::steady_clock::now() >= deadline)
      continue;
    // The open document's trace is copied, so parsing the statements here leaves the document's
    // own trace as it was.
    SourceTrace traced = tracedAlready ? *open->trace : traceSource(path, server.limits, openText);
    parseStatements(traced);
    for (const TracedStatement& statement : traced.statements) {
      // A line number alone could match a rule of another definition, so the path is compared as
      // well, made normal against the folder of the trace.
      if (statement.ruleLine != ruleLine ||
          normalPath(statement.definition, traced.folder) != definitionPath)
        continue;
      const std::string at = normalPath(statement.source, traced.folder);
      const std::uint32_t line = statement.line > 0 ? statement.line - 1 : 0;
      // A generated statement's text is not in the source line, so the empty text asks for the
      // range of the whole line.
      Json range = statementRangeIn(at, line, statement.depth == 0 ? statement.text : "", texts);
      Json location = {{"uri", uriOfPath(at)}, {"range", std::move(range)}};
      // One line may generate several statements that the rule takes, all with the same range; the
      // location's JSON text is the key that keeps it to one entry.
      if (seen.insert(dumpJson(location)).second)
        locations.push_back(std::move(location));
    }
  }
  return locations;
}

Json documentSymbols(Document& document) {
  Json symbols = Json::array();
  if (!document.report)
    return symbols;
  const DefinitionReport& report = *document.report;
  const auto lastLine = static_cast<std::uint32_t>(document.lines.lineStarts.size() - 1);
  // Both ends count from 0 and are included. The end is held to the last line, as a rule's end
  // line may lie past the text.
  auto span = [&](std::uint32_t from, std::uint32_t to) {
    to = std::min(to, lastLine);
    Json range = rangeOfLine(document.lines, from);
    range["end"] = rangeOfLine(document.lines, to)["end"];
    return range;
  };
  // The selection is the header's last line, which lies inside the full range as the protocol
  // demands.
  if (report.headerEnd > 0)
    symbols.push_back({{"name", "header"},
                       {"detail", "written at the top of every output"},
                       {"kind", 3},
                       {"range", span(0, report.headerEnd - 1)},
                       {"selectionRange", rangeOfLine(document.lines, report.headerEnd - 1)}});
  for (const OutlineRule& rule : report.rules) {
    // The protocol does not allow a symbol name of nothing but spaces, so such a pattern is shown
    // under a made-up name.
    const bool blank = rule.pattern.find_first_not_of(' ') == std::string::npos;
    const char marker = rule.pattern.empty() ? ' ' : rule.pattern[0];
    symbols.push_back({{"name", blank ? std::string("(rule of the blank marker)") : rule.pattern},
                       {"detail", marker == '!'   ? "code rule"
                                  : marker == '@' ? "data rule"
                                                  : "rule without a stream"},
                       {"kind", 12},
                       {"range", span(rule.line - 1, rule.line + rule.bodyLines)},
                       {"selectionRange", rangeOfLine(document.lines, rule.line - 1)}});
  }
  return symbols;
}

// Offers items just for the first word of a line outside the header and the pattern lines;
// elsewhere the list is empty.
Json completionAt(Document& document, Position position) {
  Json result = {{"isIncomplete", false}, {"items", Json::array()}};
  if (!document.report)
    return result;
  const std::uint32_t line = position.line + 1;
  if (line <= document.report->headerEnd)
    return result;
  const OutlineRule* rule = ruleAtLine(*document.report, line);
  if (rule != nullptr && rule->line == line)
    return result;
  const std::string_view text = lineText(document.lines, position.line);
  const std::string_view before = text.substr(0, std::min<std::size_t>(columnIn(document, position), text.size()));
  const std::size_t first = before.find_first_not_of(' ');
  // There must be a word begun and no space after it: "  mo" is completed, while "  mov a" is not,
  // as a space follows the word that starts at 2. A blank line gets nothing either.
  if (first == std::string_view::npos || before.find(' ', first) != std::string_view::npos)
    return result;
  result["items"] = completionItems(before, position.line, position.column, server.encoding);
  return result;
}
