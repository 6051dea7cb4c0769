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
constexpr auto folderBudget = std::chrono::seconds(5);

Hover markdown(std::string text) { return {std::move(text)}; }

std::string singleQuoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A hover stays small on any line: at most this many lines of assembly and
// of statements, each line cut at a width, and a count of what is left out.
constexpr std::size_t hoverWrites = 20;
constexpr std::size_t hoverStatements = 20;
constexpr std::size_t hoverWidth = 200;

// The text cut at the width, not inside a UTF-8 sequence.
std::string shortened(std::string_view text) {
  if (text.size() <= hoverWidth)
    return std::string(text);
  std::size_t end = hoverWidth;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return std::string(text.substr(0, end)) + "\xe2\x80\xa6";
}

std::string quotedShort(std::string_view text) { return singleQuoted(shortened(text)); }

// What a hover on a source line shows, with what it leaves out.
struct LineHover {
  std::string text;
  std::size_t writesShown = 0;
  std::size_t writesLeft = 0;
  std::size_t statementsLeft = 0;
  const TracedStatement* first = nullptr;
};

void addStatement(LineHover& hover, const SourceTrace& trace, const TracedStatement& statement) {
  const CompileRecords& compile = trace.compile;
  if (hover.first == nullptr)
    hover.first = &statement;
  const TracedRule& rule = trace.ruleOf(statement);
  const std::string margin(2 * std::min<std::uint32_t>(statement.depth, 20), ' ');
  hover.text += margin + quotedShort(statement.text) + "\n" + margin + "  rule " +
                std::string(trace.fileOf(rule.definition)) + ":" + std::to_string(rule.line) +
                " " + quotedShort(rule.pattern) + "\n";
  for (std::uint32_t i = 0; i < statement.captureCount; ++i)
    hover.text += margin + "    %" + std::to_string(i + 1) + " " +
                  quotedShort(compile.captures[statement.firstCapture + i]) + "\n";
  for (std::uint32_t i = 0; i < statement.writeCount; ++i) {
    if (hover.writesShown == hoverWrites) {
      hover.writesLeft += statement.writeCount - i;
      break;
    }
    const TracedWrite& write = compile.writes[statement.firstWrite + i];
    hover.text += margin + "  " + std::string(streamName(write.stream)) + " " +
                  quotedShort(write.text) + "\n";
    ++hover.writesShown;
  }
  if (statement.included)
    hover.text += margin + "  include " + quotedShort(trace.fileOf(*statement.included)) + "\n";
}

// "… N more lines", and where the rest comes from: the rule of the line's
// first statement, as a link.
std::string leftOut(const Workspace& workspace, const SourceTrace& trace, const LineHover& hover) {
  if (hover.writesLeft == 0 && hover.statementsLeft == 0)
    return "";
  std::string text = "\xe2\x80\xa6 ";
  if (hover.writesLeft > 0)
    text += std::to_string(hover.writesLeft) + " more line" + (hover.writesLeft == 1 ? "" : "s");
  if (hover.writesLeft > 0 && hover.statementsLeft > 0)
    text += ", ";
  if (hover.statementsLeft > 0)
    text += std::to_string(hover.statementsLeft) + " more statement" +
            (hover.statementsLeft == 1 ? "" : "s");
  const TracedRule& rule = trace.ruleOf(*hover.first);
  const std::string definition(trace.fileOf(rule.definition));
  const Location location =
      workspace.lineLocation(normalPath(definition, trace.folder), rule.line > 0 ? rule.line - 1 : 0);
  return text + " (the rule: [" + definition + ":" + std::to_string(rule.line) + "](" +
         location.uri + "#L" + std::to_string(rule.line) + "))\n";
}

std::optional<Hover> sourceHover(const Workspace& workspace, const Document& document,
                                 Position position) {
  const SourceTrace& trace = *document.trace;
  if (position.line == UINT32_MAX)
    return std::nullopt;
  const std::uint32_t line = position.line + 1;
  LineHover hover;
  std::size_t shown = 0;
  for (const TracedStatement* statement : trace.statementsOn(line, true)) {
    if (shown == hoverStatements) {
      ++hover.statementsLeft;
      hover.writesLeft += statement->writeCount;
      continue;
    }
    ++shown;
    addStatement(hover, trace, *statement);
  }
  if (trace.error && trace.error->mainLine == line)
    hover.text += "error: " + shortened(trace.error->message) + "\n";
  if (hover.text.empty())
    return std::nullopt;
  return markdown("```text\n" + hover.text + "```\n" + leftOut(workspace, trace, hover));
}

// The statement under the cursor: the pieces of a line are cut at ";".
const TracedStatement* statementAt(const Workspace& workspace, const Document& document,
                                   Position position) {
  const std::vector<const TracedStatement*> statements =
      document.trace->statementsOn(position.line + 1, false);
  if (statements.empty())
    return nullptr;
  const std::size_t lineStart = document.lines.lineStarts[std::min<std::size_t>(
      position.line, document.lines.lineStarts.size() - 1)];
  const std::size_t offset = byteOffset(document.lines, position, workspace.encoding) - lineStart;
  const std::string_view text = lineText(document.lines, position.line);
  const auto index = static_cast<std::size_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), ';'));
  return statements[std::min(index, statements.size() - 1)];
}

std::uint32_t columnIn(const Workspace& workspace, const Document& document, Position position) {
  const std::size_t lineStart = document.lines.lineStarts[std::min<std::size_t>(
      position.line, document.lines.lineStarts.size() - 1)];
  return static_cast<std::uint32_t>(byteOffset(document.lines, position, workspace.encoding) -
                                    lineStart);
}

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
  std::string help = captureHelp(text, columnIn(workspace, document, position), rule->pattern);
  if (help.empty())
    help = bodyLineHelp(text);
  return help.empty() ? std::nullopt : std::optional(markdown(help));
}

Range statementRangeIn(const Workspace& workspace, const std::string& path, std::uint32_t line,
                       const std::string& statement,
                       std::map<std::string, std::optional<TextLines>>& texts) {
  auto found = texts.find(path);
  if (found == texts.end())
    found = texts.emplace(path, workspace.fileText(path)).first;
  Range range = {{line, 0}, {line, 0}};
  if (found->second) {
    const std::string_view text = lineText(*found->second, line);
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
  std::string language = baseName(definition.path);
  language.resize(language.size() - 4);
  std::error_code failure;
  std::vector<std::string> onDisk;
  for (const auto& entry : std::filesystem::directory_iterator(folderOf(definition.path), failure)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(failure) && sourceExtension(name) == "." + language)
      onDisk.push_back(normalPath(name, folderOf(definition.path)));
  }
  std::sort(onDisk.begin(), onDisk.end());
  for (const std::string& path : onDisk)
    if (paths.size() < maxFolderSources && std::find(paths.begin(), paths.end(), path) == paths.end())
      paths.push_back(path);
  return paths;
}

}  // namespace

std::optional<Hover> hoverAt(Workspace& workspace, Document& document, Position position) {
  if (document.trace)
    return sourceHover(workspace, document, position);
  if (document.report)
    return definitionHover(workspace, document, position);
  return std::nullopt;
}

std::optional<Location> definitionAt(Workspace& workspace, Document& document, Position position) {
  if (document.trace) {
    const TracedStatement* statement = statementAt(workspace, document, position);
    if (statement == nullptr)
      return std::nullopt;
    const SourceTrace& trace = *document.trace;
    if (statement->included)
      return workspace.lineLocation(
          normalPath(trace.fileOf(*statement->included), trace.folder), 0);
    const TracedRule& rule = trace.ruleOf(*statement);
    return workspace.lineLocation(normalPath(trace.fileOf(rule.definition), trace.folder),
                                  rule.line > 0 ? rule.line - 1 : 0);
  }
  if (!document.report)
    return std::nullopt;
  const OutlineRule* rule = ruleAtLine(*document.report, position.line + 1);
  if (rule == nullptr || position.line + 1 == rule->line)
    return std::nullopt;
  const std::optional<std::string> statement =
      generatedStatement(lineText(document.lines, position.line));
  const OutlineRule* taker = statement ? ruleTaking(*document.report, *statement) : nullptr;
  if (taker == nullptr)
    return std::nullopt;
  return workspace.lineLocation(document.path, taker->line - 1);
}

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
    const bool tracedAlready = open != nullptr && open->trace;
    if (!tracedAlready && std::chrono::steady_clock::now() >= deadline)
      continue;
    std::optional<SourceTrace> fresh;
    if (!tracedAlready)
      fresh = traceSource(path, workspace.limits, workspace.overlay());
    const SourceTrace& traced = tracedAlready ? *open->trace : *fresh;
    for (const TracedStatement& statement : traced.compile.statements) {
      const TracedRule& taker = traced.ruleOf(statement);
      if (taker.line != ruleLine ||
          normalPath(traced.fileOf(taker.definition), traced.folder) != definitionPath)
        continue;
      const std::string at = normalPath(traced.fileOf(statement.source), traced.folder);
      const std::uint32_t line = statement.line > 0 ? statement.line - 1 : 0;
      Location location{uriOfPath(at),
                        statementRangeIn(workspace, at, line,
                                         statement.depth == 0 ? std::string(statement.text) : "",
                                         texts)};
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
  auto span = [&](std::uint32_t from, std::uint32_t to) {
    return Range{line(from).start, line(std::min(to, lastLine)).end};
  };
  if (report.headerEnd > 0)
    symbols.push_back({"header", "written at the top of every output", SymbolKind::namespaceSymbol,
                       span(0, report.headerEnd - 1), line(report.headerEnd - 1)});
  for (const OutlineRule& rule : report.rules) {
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

CompletionList completionAt(Workspace& workspace, const Document& document, Position position) {
  CompletionList result;
  if (document.trace)
    return sourceCompletionAt(workspace, document, position);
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
  if (first == std::string_view::npos || before.find(' ', first) != std::string_view::npos)
    return result;
  result.items = completionItems(before, position.line, position.column, workspace.encoding);
  return result;
}
