// SPDX-License-Identifier: MIT
#include "dev/lsp/lsp.h"

#include <fstream>

// What a check found, as the protocol's diagnostics: lint's findings and the
// loader's problem in a definition, the compile error in a source.

namespace {

// Turns the results held in a document into arrays of protocol diagnostics. A definition must have
// its report and a source its trace before its function is called, as both are dereferenced
// without a test. A compile error becomes one diagnostic with its context as related information;
// a source without one gets the assembler's messages instead. Stored line numbers count from 1 and
// the protocol's from 0, so one is subtracted, and a stored 0 falls to the first line. Columns are
// counted in the encoding kept in the shared server state.
Json relatedAt(const std::string& path, std::uint32_t line, const std::string& message) {
  return {{"location", locationOfLine(path, line)}, {"message", message}};
}

// The statement's place in its line when it can be found there, else the line.
Json statementRange(const TextLines& lines, std::uint32_t line, const std::string& statement) {
  const std::string_view text = lineText(lines, line);
  // The statement is searched for with its leading spaces, but the range starts at its first other
  // character: " mov x" in "a; mov x" is found at 2, so the range runs from 3 to 8.
  const std::size_t first = statement.find_first_not_of(' ');
  // A blank statement must not reach find: an empty one would match at 0, and there is no first
  // character to add.
  const std::size_t at = first == std::string::npos ? std::string::npos : text.find(statement);
  if (at == std::string_view::npos)
    return rangeOfLine(lines, line);
  const std::size_t from = at + first;
  const std::size_t to = at + statement.size();
  return {{"start", {{"line", line}, {"character", columnsOf(text.substr(0, from), server.encoding)}}},
          {"end", {{"line", line}, {"character", columnsOf(text.substr(0, to), server.encoding)}}}};
}

// NASM's messages at the lines of the program they name; one on another
// file (an include) or on the whole program at the first line, naming it.
void assemblerDiagnostics(const Document& document, Json& diagnostics) {
  const std::string name = baseName(document.path);
  for (const AssemblerMessage& message : document.assembly) {
    const bool here = message.file == name && message.line > 0;
    std::string text = message.text;
    // A message with an empty file is about the whole program, so it gets no "FILE:LINE:" prefix.
    if (!here && !message.file.empty())
      text = message.file + ":" + std::to_string(message.line) + ": " + text;
    diagnostics.push_back({{"range", rangeOfLine(document.lines, here ? message.line - 1 : 0)},
                           {"severity", message.error ? 1 : 2},
                           {"source", "nasm"},
                           {"message", text}});
  }
}

// The language's own reason, a generated statement no rule takes, is in the
// message itself: some editors (Neovim 0.7) do not show related information.
std::string sourceErrorMessage(const TracedError& error) {
  // The notes run outermost first, so the last one is the innermost generated statement.
  return error.notes.empty() ? error.message : error.message + "\n" + error.notes.back();
}

}  // namespace

// Takes a line counted from 0. The end is the line's length in the client's units, which can
// differ from its bytes when the text is not ASCII.
Json rangeOfLine(const TextLines& lines, std::uint32_t line) {
  const std::uint32_t end = columnsOf(lineText(lines, line), server.encoding);
  return {{"start", {{"line", line}, {"character", 0}}},
          {"end", {{"line", line}, {"character", end}}}};
}

// The line counts from 0. A file that cannot be read still gets a location, with an empty range at
// column 0, so the client can at least be sent to the line.
Json locationOfLine(const std::string& path, std::uint32_t line) {
  Json range = {{"start", {{"line", line}, {"character", 0}}},
                {"end", {{"line", line}, {"character", 0}}}};
  if (std::optional<TextLines> lines = fileText(path))
    range = rangeOfLine(*lines, line);
  return {{"uri", uriOfPath(path)}, {"range", std::move(range)}};
}

// The text of an open document comes before the file on disk, so ranges are measured on what the
// editor shows, unsaved edits included. The caller gets its own copy.
std::optional<TextLines> fileText(const std::string& path) {
  if (const Document* document = documentAt(path))
    return document->lines;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::string text;
  char buffer[65536];
  // The last, short read fails but still delivers bytes, so gcount decides whether there is a
  // piece left to append.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    // The limit is tested after a piece is added, so the text may pass it by up to one buffer;
    // what was read is kept and the rest of the file left out.
    if (text.size() > maxMessageBytes)
      break;
  }
  TextLines lines;
  setText(lines, std::move(text));
  return lines;
}

Json definitionDiagnostics(const Document& document) {
  Json diagnostics = Json::array();
  const DefinitionReport& report = *document.report;
  if (!report.problem.empty())
    diagnostics.push_back({{"range", rangeOfLine(document.lines, 0)},
                           {"severity", 1},
                           {"source", "zarvo-dev"},
                           {"message", report.problem}});
  for (const LintedFinding& finding : report.findings) {
    // A finding without a line goes to the first line instead of wrapping round.
    const std::uint32_t line = finding.line > 0 ? finding.line - 1 : 0;
    Json diagnostic = {{"range", rangeOfLine(document.lines, line)},
                       {"severity", 2},
                       {"code", finding.kind},
                       {"source", "zarvo-dev lint"},
                       {"message", finding.text}};
    // Zero means that no earlier rule is involved, and the finding then has no related place.
    if (finding.earlierLine > 0)
      diagnostic["relatedInformation"] = Json::array(
          {relatedAt(document.path, finding.earlierLine - 1, "the rule that takes it first")});
    diagnostics.push_back(std::move(diagnostic));
  }
  return diagnostics;
}

Json sourceDiagnostics(const Document& document) {
  Json diagnostics = Json::array();
  // The assembler's messages are shown just when the compile gave no error, so the two kinds never
  // mix in one answer.
  if (!document.trace->error) {
    assemblerDiagnostics(document, diagnostics);
    return diagnostics;
  }
  const TracedError& error = *document.trace->error;
  const std::string& folder = document.trace->folder;
  const std::string name = baseName(document.path);
  // mainLine is the line in this document even when the fault is in an include, so the mark lands
  // on text the user has open.
  const std::uint32_t line = error.mainLine > 0 ? error.mainLine - 1 : 0;
  const bool here = error.source == name;
  // The exact statement is looked for just when it was written in this file; a chain means it was
  // generated or read by another, and its text need not stand in the line.
  Json diagnostic = {{"range", here && error.chain.empty()
                                   ? statementRange(document.lines, line, error.statement)
                                   : rangeOfLine(document.lines, line)},
                     {"severity", 1},
                     {"source", "zarvo"},
                     {"message", sourceErrorMessage(error)}};
  if (!error.runtime)
    diagnostic["code"] = error.number;
  Json related = Json::array();
  const std::string site = here ? document.path : normalPath(error.source, folder);
  const std::uint32_t siteLine = here ? line : (error.line > 0 ? error.line - 1 : 0);
  // A line at fault before any statement of it ran (one too long) has no
  // statement; the chain then holds the includes that read it.
  const bool lineAtFault = !error.runtime && error.statement.empty();
  if (!error.runtime && (!here || !error.chain.empty()))
    related.push_back(relatedAt(site, siteLine,
                                lineAtFault ? std::string("in this line")
                                            : "in statement '" + error.statement + "'"));
  // The chain is innermost first, so the list leads from the statement outwards. Its entries share
  // one site, as the chain holds texts without lines.
  for (const std::string& outer : error.chain)
    related.push_back(
        relatedAt(site, siteLine, (lineAtFault ? "read by '" : "generated by '") + outer + "'"));
  if (!error.missingName.empty())
    related.push_back(relatedAt(site, siteLine, "name not found: '" + error.missingName + "'"));
  // stoppedAt counts from 0 and the message from 1: a rule that stopped at 4 is reported at column
  // 5.
  for (const TracedError::Closest& rule : error.closest)
    related.push_back(relatedAt(normalPath(rule.definition, folder),
                                rule.ruleLine > 0 ? rule.ruleLine - 1 : 0,
                                "closest rule '" + rule.pattern + "' stopped at column " +
                                    std::to_string(rule.stoppedAt + 1)));
  if (!related.empty())
    diagnostic["relatedInformation"] = std::move(related);
  diagnostics.push_back(std::move(diagnostic));
  return diagnostics;
}
