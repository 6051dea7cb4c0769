// SPDX-License-Identifier: MIT
#include "dev/lsp/features/requests.h"

#include "definitions/tool_interface.h"
#include "dev/lsp/features/definition_help.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <tuple>

namespace {

// Sources in a definition's folder that references reads from the disk, and
// the time it may spend compiling them: a folder of slow programs must not
// keep the server from answering.
constexpr std::size_t maxFolderSources = 200;
// The time runs from before the sources are gathered and is looked at only between sources. A
// compile already begun goes on to its own limits, so a request can last longer than this.
constexpr auto folderBudget = std::chrono::seconds(5);

Hover markdown(std::string text) { return {std::move(text)}; }

std::string singleQuoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The statements a source line started (depth 0), in order.
std::vector<const TracedStatement*> lineStatements(const SourceTrace& trace,
                                                    const std::string& name, std::uint32_t line,
                                                    bool generatedToo) {
  // Statements of a depth above 0 are the generated ones, kept only with generatedToo. The
  // pointers lead into trace.statements, so they hold only while that vector stays unchanged.
  std::vector<const TracedStatement*> found;
  for (const TracedStatement& statement : trace.statements)
    if (statement.line == line && statement.source == name && (generatedToo || statement.depth == 0))
      found.push_back(&statement);
  return found;
}

// Writes one indented block: the statement and the rule that took it, then its captures numbered
// from %1, the lines it wrote to each stream, and its include. A depth of 2 gives a margin of four
// spaces, so generated statements stand further in than the line's own.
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

// Joins every statement of the line, generated ones too, with the compile's error if that is
// placed here. A line with neither has no hover. The caller makes sure that document.trace is set.
std::optional<Hover> sourceHover(Document& document, Position position) {
  SourceTrace& trace = *document.trace;
  // This must come before lineStatements, which reads the list that this call fills.
  parseStatements(trace);
  // The trace counts lines from 1, the editor from 0.
  const std::uint32_t line = position.line + 1;
  std::string text;
  for (const TracedStatement* statement :
       lineStatements(trace, baseName(document.path), line, true))
    text += statementHover(*statement);
  // mainLine is a line of this document even when the error was raised in another file;
  // traceSource sets it.
  if (trace.error && trace.error->mainLine == line)
    text += "error: " + trace.error->message + "\n";
  if (text.empty())
    return std::nullopt;
  return markdown("```text\n" + text + "```");
}

// The statement under the cursor: the pieces of a line are cut at ";".
const TracedStatement* statementAt(const Workspace& workspace, Document& document,
                                   Position position) {
  SourceTrace& trace = *document.trace;
  parseStatements(trace);
  // Generated statements are left out, so that the n-th entry can stand for the n-th piece of the
  // line.
  const std::vector<const TracedStatement*> statements =
      lineStatements(trace, baseName(document.path), position.line + 1, false);
  if (statements.empty())
    return nullptr;
  // A position past the last line is taken as being on the last line, which keeps the index in
  // range.
  const std::size_t lineStart = document.lines.lineStarts[std::min<std::size_t>(
      position.line, document.lines.lineStarts.size() - 1)];
  const std::size_t offset = byteOffset(document.lines, position, workspace.encoding) - lineStart;
  const std::string_view text = lineText(document.lines, position.line);
  // In "a; b; c" a cursor on b has one semicolon before it, so index 1 picks the second statement.
  // A cursor right before a semicolon still belongs to the piece which that semicolon ends.
  const auto index = static_cast<std::size_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), ';'));
  // There can be more pieces than statements: in "a;" a cursor at the end counts one semicolon but
  // only one statement exists, so the last one is taken.
  return statements[std::min(index, statements.size() - 1)];
}

// Gives the cursor's column in bytes from the start of its line, whatever unit the client counts
// columns in, so that it can index the text of the line.
std::uint32_t columnIn(const Workspace& workspace, const Document& document, Position position) {
  const std::size_t lineStart = document.lines.lineStarts[std::min<std::size_t>(
      position.line, document.lines.lineStarts.size() - 1)];
  return static_cast<std::uint32_t>(byteOffset(document.lines, position, workspace.encoding) -
                                    lineStart);
}

// Tells the line by its place: header, first line of a rule, its end line, or a line of its body.
// The order of the tests matters, as each one relies on those before it having failed.
std::optional<Hover> definitionHover(const Workspace& workspace, const Document& document,
                                     Position position) {
  const DefinitionReport& report = *document.report;
  const std::uint32_t line = position.line + 1;
  const OutlineRule* rule = ruleAtLine(report, line);
  if (rule == nullptr)
    return report.headerEnd > 0 && line < report.headerEnd
               ? std::optional(markdown("A header line: every output of the language begins with it."))
               : std::nullopt;
  if (line == rule->line)
    return markdown(patternHelp(report, *rule));
  if (line > rule->line + rule->bodyLines)
    return markdown("The end line of the rule at line " + std::to_string(rule->line) + ".");
  const std::string_view text = lineText(document.lines, position.line);
  // Help on the capture under the cursor comes first; the line as a whole is explained only when
  // there is none.
  std::string help = captureHelp(text, columnIn(workspace, document, position), rule->pattern);
  if (help.empty())
    help = bodyLineHelp(text);
  return help.empty() ? std::nullopt : std::optional(markdown(help));
}

// Finds the statement in its line and gives its columns in the client's encoding. If the statement
// is empty or not found, the range is the whole line; if the file cannot be read, it is empty and
// sits at the line's start.
Range statementRangeIn(const Workspace& workspace, const std::string& path, std::uint32_t line,
                       const std::string& statement,
                       std::map<std::string, std::optional<TextLines>>& texts) {
  // Each file is fetched once for a request. A failed read is remembered too, so it is not tried
  // again for the next statement.
  auto found = texts.find(path);
  if (found == texts.end())
    found = texts.emplace(path, workspace.fileText(path)).first;
  Range range = {{line, 0}, {line, 0}};
  if (found->second) {
    const std::string_view text = lineText(*found->second, line);
    // Searching for an empty string would succeed at 0 and give an empty range, so it is turned
    // into npos, which stands for the whole line. The first match counts: equal statements on one
    // line share a range and end as one reference.
    const std::size_t at = statement.empty() ? std::string_view::npos : text.find(statement);
    const std::size_t from = at == std::string_view::npos ? 0 : at;
    const std::size_t to = at == std::string_view::npos ? text.size() : at + statement.size();
    range.start.column = columnsOf(text.substr(0, from), workspace.encoding);
    range.end.column = columnsOf(text.substr(0, to), workspace.encoding);
  }
  return range;
}

// Two references to one place are one.
struct PlaceOrder {
  bool operator()(const Location& one, const Location& other) const {
    // The tuple holds references into the locations, so a comparison copies no strings.
    auto key = [](const Location& l) {
      return std::tie(l.uri, l.range.start.line, l.range.start.column, l.range.end.line,
                      l.range.end.column);
    };
    return key(one) < key(other);
  }
};

// The sources whose statements references looks at: the open ones that use
// the definition, and those of its language in its folder.
std::vector<std::string> sourcesOf(Workspace& workspace, const Document& definition) {
  std::vector<std::string> paths;
  // Open documents are checked here first, because filesUsed is only as fresh as the last check.
  for (auto& [path, document] : workspace.documents) {
    if (document->kind == DocumentKind::definition)
      continue;
    workspace.check(*document);
    if (!document->trace)
      continue;
    const std::vector<std::string>& used = document->trace->filesUsed;
    if (std::find(used.begin(), used.end(), definition.path) != used.end())
      paths.push_back(path);
  }
  // Cuts off ".def", so "abc.def" gives "abc" and its sources end in ".abc". The name is long
  // enough, since the caller has a report and check makes one only for names with that extension.
  std::string language = baseName(definition.path);
  language.resize(language.size() - 4);
  std::error_code failure;
  std::vector<std::string> onDisk;
  // With the error code a folder that cannot be opened gives an empty loop instead of an
  // exception, and the open sources still count.
  for (const auto& entry : std::filesystem::directory_iterator(folderOf(definition.path), failure)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(failure) && sourceExtension(name) == "." + language)
      onDisk.push_back(normalPath(name, folderOf(definition.path)));
  }
  // The order of a directory is not fixed. Sorting makes the cap below cut at the same files each
  // time and keeps the order of the answer steady.
  std::sort(onDisk.begin(), onDisk.end());
  // The cap counts the open sources as well: with 30 of them at most 170 come from the folder. An
  // open source is usually on the disk too, hence the search for doubles.
  for (const std::string& path : onDisk)
    if (paths.size() < maxFolderSources && std::find(paths.begin(), paths.end(), path) == paths.end())
      paths.push_back(path);
  return paths;
}

}  // namespace

// A check sets a trace for a source, a report for a definition and neither for other documents, so
// whichever is there decides the kind of hover.
std::optional<Hover> hoverAt(Workspace& workspace, Document& document, Position position) {
  if (document.trace)
    return sourceHover(document, position);
  if (document.report)
    return definitionHover(workspace, document, position);
  return std::nullopt;
}

// In a source, a statement leads to the file it includes, or else to the rule that took it. In a
// definition, a body line leads to the rule that takes the statement it generates.
std::optional<Location> definitionAt(Workspace& workspace, Document& document, Position position) {
  if (document.trace) {
    const TracedStatement* statement = statementAt(workspace, document, position);
    if (statement == nullptr)
      return std::nullopt;
    const std::string& folder = document.trace->folder;
    if (!statement->included.empty())
      return workspace.lineLocation(normalPath(statement->included, folder), 0);
    // A ruleLine of 0 goes to the first line, since taking 1 from it would wrap round to a huge
    // line number.
    return workspace.lineLocation(normalPath(statement->definition, folder),
                                  statement->ruleLine > 0 ? statement->ruleLine - 1 : 0);
  }
  if (!document.report)
    return std::nullopt;
  const OutlineRule* rule = ruleAtLine(*document.report, position.line + 1);
  // The first line of a rule is already the place that a jump would lead to, so only the lines
  // below it are looked at.
  if (rule == nullptr || position.line + 1 == rule->line)
    return std::nullopt;
  const std::optional<std::string> statement =
      generatedStatement(lineText(document.lines, position.line));
  const OutlineRule* taker = statement ? ruleTaking(*document.report, *statement) : nullptr;
  if (taker == nullptr)
    return std::nullopt;
  return workspace.lineLocation(document.path, taker->line - 1);
}

// Takes the rule around the cursor, goes through the traces of the sources that may use it, and
// keeps the statements whose definition and rule line are this rule's. Any line of the rule will
// do for the cursor.
std::vector<Location> referencesAt(Workspace& workspace, Document& document, Position position,
                                   bool withDeclaration) {
  std::vector<Location> locations;
  if (!document.report)
    return locations;
  const OutlineRule* rule = ruleAtLine(*document.report, position.line + 1);
  if (rule == nullptr)
    return locations;
  const std::uint32_t ruleLine = rule->line;
  if (withDeclaration)
    locations.push_back(workspace.lineLocation(document.path, ruleLine - 1));
  std::map<std::string, std::optional<TextLines>> texts;
  std::set<Location, PlaceOrder> seen;
  const std::string definitionPath = document.path;
  const auto deadline = std::chrono::steady_clock::now() + folderBudget;
  for (const std::string& path : sourcesOf(workspace, document)) {
    Document* open = workspace.documentAt(path);
    // Only compiles are held back by the deadline. The loop skips a source instead of ending, so
    // one that is traced already still counts after the time is up.
    const bool tracedAlready = open != nullptr && open->trace;
    if (!tracedAlready && std::chrono::steady_clock::now() >= deadline)
      continue;
    // An open document's trace is copied, so parsing it below leaves the document as it was. Other
    // sources are compiled with the overlay, which lets unsaved definitions and includes take
    // part.
    SourceTrace traced =
        tracedAlready ? *open->trace : traceSource(path, workspace.limits, workspace.overlay());
    parseStatements(traced);
    for (const TracedStatement& statement : traced.statements) {
      // Rule lines are unique only within one definition, and a program may use several through
      // its includes, so the path has to match as well.
      if (statement.ruleLine != ruleLine ||
          normalPath(statement.definition, traced.folder) != definitionPath)
        continue;
      // The statement may stand in an included file, so its place is sought in its own source and
      // not in path.
      const std::string at = normalPath(statement.source, traced.folder);
      const std::uint32_t line = statement.line > 0 ? statement.line - 1 : 0;
      // A generated statement need not stand in the source as text. The empty string makes the
      // whole line its range.
      Location location{uriOfPath(at), statementRangeIn(workspace, at, line,
                                                        statement.depth == 0 ? statement.text : "",
                                                        texts)};
      // A line that generates several statements for this rule gives the same range each time, and
      // so does an include shared by two sources. insert takes a copy, which leaves the location
      // free to be moved afterwards.
      if (seen.insert(location).second)
        locations.push_back(std::move(location));
    }
  }
  return locations;
}

std::vector<DocumentSymbol> documentSymbols(const Workspace& workspace, const Document& document) {
  std::vector<DocumentSymbol> symbols;
  if (!document.report)
    return symbols;
  const DefinitionReport& report = *document.report;
  const auto lastLine = static_cast<std::uint32_t>(document.lines.lineStarts.size() - 1);
  auto line = [&](std::uint32_t at) { return lineRange(document.lines, at, workspace.encoding); };
  // The end is held to the last line, as a rule cut off by the end of the text has no end line to
  // point at.
  auto span = [&](std::uint32_t from, std::uint32_t to) {
    return Range{line(from).start, line(std::min(to, lastLine)).end};
  };
  if (report.headerEnd > 0)
    symbols.push_back({"header", "written at the top of every output", SymbolKind::namespaceSymbol,
                       span(0, report.headerEnd - 1), line(report.headerEnd - 1)});
  for (const OutlineRule& rule : report.rules) {
    // LSP wants symbol names that are not empty or all spaces, so a blank pattern gets a name in
    // words.
    const bool blank = rule.pattern.find_first_not_of(' ') == std::string::npos;
    const char marker = rule.pattern.empty() ? ' ' : rule.pattern[0];
    symbols.push_back({blank ? std::string("(rule of the blank marker)") : rule.pattern,
                       marker == '!'   ? "code rule"
                       : marker == '@' ? "data rule"
                                       : "rule without a stream",
                       SymbolKind::function, span(rule.line - 1, rule.line + rule.bodyLines),
                       line(rule.line - 1)});
  }
  return symbols;
}

// Offers completions for the first word of a line only, and none in the header or on the first
// line of a rule.
CompletionList completionAt(const Workspace& workspace, const Document& document,
                            Position position) {
  CompletionList result;
  if (!document.report)
    return result;
  const std::uint32_t line = position.line + 1;
  if (line <= document.report->headerEnd)
    return result;
  const OutlineRule* rule = ruleAtLine(*document.report, line);
  if (rule != nullptr && rule->line == line)
    return result;
  const std::string_view text = lineText(document.lines, position.line);
  const std::string_view before =
      text.substr(0, std::min<std::size_t>(columnIn(workspace, document, position), text.size()));
  const std::size_t first = before.find_first_not_of(' ');
  // Something must be typed and no space may follow it yet: "  ab" gets items, "  ab c" does not.
  if (first == std::string_view::npos || before.find(' ', first) != std::string_view::npos)
    return result;
  result.items = completionItems(before, position.line, position.column, workspace.encoding);
  return result;
}
