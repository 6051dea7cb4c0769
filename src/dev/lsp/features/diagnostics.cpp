// SPDX-License-Identifier: MIT
#include "dev/lsp/features/diagnostics.h"

#include <map>
#include <utility>

namespace {

// The places one diagnostic points at, each file read and each line measured
// once however many entries name it: the time goes with what is reported,
// not with the size of the files.
class Places {
public:
  explicit Places(const Workspace& workspace) : workspace_(workspace) {}

  RelatedInformation at(const std::string& path, std::uint32_t line, std::string message) {
    const auto key = std::make_pair(path, line);
    auto found = locations_.find(key);
    if (found == locations_.end())
      found = locations_.emplace(key, locate(path, line)).first;
    return {found->second, std::move(message)};
  }

private:
  Location locate(const std::string& path, std::uint32_t line) {
    Location location{uriOfPath(path), {{line, 0}, {line, 0}}};
    const TextLines* lines = nullptr;
    if (const Document* document = workspace_.documentAt(path)) {
      lines = &document->lines;
    } else {
      auto read = disk_.find(path);
      if (read == disk_.end())
        read = disk_.emplace(path, workspace_.fileText(path)).first;
      lines = read->second ? &*read->second : nullptr;
    }
    if (lines != nullptr)
      location.range = lineRange(*lines, line, workspace_.encoding);
    return location;
  }

  const Workspace& workspace_;
  std::map<std::string, std::optional<TextLines>> disk_;
  std::map<std::pair<std::string, std::uint32_t>, Location> locations_;
};

// The statement's place in its line when it can be found there, else the line.
Range statementRange(const TextLines& lines, std::uint32_t line, const std::string& statement,
                     PositionEncoding encoding) {
  const std::string_view text = lineText(lines, line);
  const std::size_t first = statement.find_first_not_of(' ');
  const std::size_t at = first == std::string::npos ? std::string::npos : text.find(statement);
  if (at == std::string_view::npos)
    return lineRange(lines, line, encoding);
  const std::size_t from = at + first;
  const std::size_t to = at + statement.size();
  return {{line, columnsOf(text.substr(0, from), encoding)},
          {line, columnsOf(text.substr(0, to), encoding)}};
}

// NASM's messages at the lines of the program they name; one on another
// file (an include) or on the whole program at the first line, naming it.
void assemblerDiagnostics(const Workspace& workspace, const Document& document,
                          std::vector<Diagnostic>& diagnostics) {
  const std::string name = baseName(document.path);
  for (const AssemblerMessage& message : document.assembly) {
    const bool here = message.file == name && message.line > 0;
    std::string text = message.text;
    if (!here && !message.file.empty())
      text = message.file + ":" + std::to_string(message.line) + ": " + text;
    Diagnostic diagnostic;
    diagnostic.range = lineRange(document.lines, here ? message.line - 1 : 0, workspace.encoding);
    diagnostic.severity = message.error ? Severity::error : Severity::warning;
    diagnostic.source = "nasm";
    diagnostic.message = std::move(text);
    diagnostics.push_back(std::move(diagnostic));
  }
}

// The language's own reason, a generated statement no rule takes, is in the
// message itself: some editors (Neovim 0.7) do not show related information.
std::string sourceErrorMessage(const TracedError& error) {
  return error.notes.empty() ? error.message : error.message + "\n" + error.notes.back();
}

std::vector<Diagnostic> definitionDiagnostics(const Workspace& workspace,
                                              const Document& document) {
  std::vector<Diagnostic> diagnostics;
  const DefinitionReport& report = *document.report;
  Places places(workspace);
  if (!report.problem.empty()) {
    Diagnostic problem;
    problem.range = lineRange(document.lines, 0, workspace.encoding);
    problem.source = "zarvo-dev";
    problem.message = report.problem;
    diagnostics.push_back(std::move(problem));
  }
  for (const LintedFinding& finding : report.findings) {
    Diagnostic diagnostic;
    diagnostic.range =
        lineRange(document.lines, finding.line > 0 ? finding.line - 1 : 0, workspace.encoding);
    diagnostic.severity = Severity::warning;
    diagnostic.codeText = finding.kind;
    diagnostic.source = "zarvo-dev lint";
    diagnostic.message = finding.text;
    if (finding.earlierLine > 0)
      diagnostic.related.push_back(places.at(document.path, finding.earlierLine - 1,
                                             "the rule that takes it first"));
    diagnostics.push_back(std::move(diagnostic));
  }
  return diagnostics;
}

// Where the error points besides its line: the statement, what generated it
// or read it, the name not found, the closest rules.
std::vector<RelatedInformation> errorPlaces(const Workspace& workspace, const Document& document,
                                            const TracedError& error, bool here) {
  std::vector<RelatedInformation> related;
  Places places(workspace);
  const std::string& folder = document.trace->folder;
  const std::uint32_t line = error.mainLine > 0 ? error.mainLine - 1 : 0;
  const std::string site = here ? document.path : normalPath(error.source, folder);
  const std::uint32_t siteLine = here ? line : (error.line > 0 ? error.line - 1 : 0);
  // A line at fault before any statement of it ran (one too long) has no
  // statement; the chain then holds the includes that read it.
  const bool lineAtFault = !error.runtime && error.statement.empty();
  if (!error.runtime && (!here || !error.chain.empty()))
    related.push_back(places.at(site, siteLine,
                                lineAtFault ? std::string("in this line")
                                            : "in statement '" + error.statement + "'"));
  for (const std::string& outer : error.chain)
    related.push_back(places.at(site, siteLine,
                                (lineAtFault ? "read by '" : "generated by '") + outer + "'"));
  if (!error.missingName.empty())
    related.push_back(
        places.at(site, siteLine, "name not found: '" + error.missingName + "'"));
  for (const TracedError::Closest& rule : error.closest)
    related.push_back(places.at(normalPath(rule.definition, folder),
                                rule.ruleLine > 0 ? rule.ruleLine - 1 : 0,
                                "closest rule '" + rule.pattern + "' stopped at column " +
                                    std::to_string(rule.stoppedAt + 1)));
  return related;
}

std::vector<Diagnostic> sourceDiagnostics(const Workspace& workspace, const Document& document) {
  std::vector<Diagnostic> diagnostics;
  if (!document.trace->error) {
    assemblerDiagnostics(workspace, document, diagnostics);
    return diagnostics;
  }
  const TracedError& error = *document.trace->error;
  const std::uint32_t line = error.mainLine > 0 ? error.mainLine - 1 : 0;
  const bool here = error.source == baseName(document.path);
  Diagnostic diagnostic;
  diagnostic.range = here && error.chain.empty()
                         ? statementRange(document.lines, line, error.statement, workspace.encoding)
                         : lineRange(document.lines, line, workspace.encoding);
  diagnostic.source = "zarvo";
  diagnostic.message = sourceErrorMessage(error);
  if (!error.runtime)
    diagnostic.codeNumber = error.number;
  diagnostic.related = errorPlaces(workspace, document, error, here);
  diagnostics.push_back(std::move(diagnostic));
  return diagnostics;
}

}  // namespace

std::vector<Diagnostic> diagnosticsOf(const Workspace& workspace, const Document& document) {
  if (document.report)
    return definitionDiagnostics(workspace, document);
  if (document.trace)
    return sourceDiagnostics(workspace, document);
  return {};
}
