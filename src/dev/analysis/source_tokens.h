// SPDX-License-Identifier: MIT
#pragma once
// What every byte of a program is, told by the rules that took its
// statements, so that an editor colours any language built on Zarvo; the
// same for a definition file's own text; and the statements a definition
// accepts at the start of a source line, as snippets for completion.

#include "definitions/definitions.h"
#include "dev/analysis/compile_watch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- source_tokens.cpp ----

// The kinds, in the order of the legend a language server announces.
enum class TokenKind : std::uint8_t { keyword, operator_, variable, function, number, string, comment };
inline constexpr std::size_t tokenKindCount = 7;
// LSP's name of the kind: "keyword", "operator", "variable" and so on.
std::string_view tokenKindName(TokenKind kind);

// Modifier bits, in the order of the legend.
inline constexpr std::uint8_t tokenDeclaration = 1;

// One classified stretch of a line. The tokens of one text never overlap and
// are sorted by line, then start.
struct SourceToken {
  std::uint32_t line = 0;    // from 1, in the watched main source (or the definition)
  std::uint32_t start = 0;   // in bytes from the start of that line
  std::uint32_t length = 0;  // in bytes, never past the line's end
  TokenKind kind = TokenKind::keyword;
  std::uint8_t modifiers = 0;  // tokenDeclaration and so on
  friend bool operator==(const SourceToken&, const SourceToken&) = default;
};

// A name the program declared, from the compile's own name table, in the
// order declared.
struct DeclaredName {
  std::string name;
  bool procedure = false;  // given a frame (!v) or called (!c), not only declared
  std::uint32_t line = 0;  // the main source's line whose statement declared it; 0 in an include
  friend bool operator==(const DeclaredName&, const DeclaredName&) = default;
};

struct SourceTokens {
  std::vector<SourceToken> tokens;
  std::vector<DeclaredName> names;
};

// A view of a watched compile that classifies the main source's statements
// as they run. A compile that stops at an error keeps what came before it.
class SourceTokenRecorder : public WatchView {
public:
  SourceTokenRecorder();
  ~SourceTokenRecorder() override;
  SourceTokenRecorder(const SourceTokenRecorder&) = delete;
  SourceTokenRecorder& operator=(const SourceTokenRecorder&) = delete;

  void lineStarts(const CompileWatch& watch) override;
  void statementStarts(const CompileWatch& watch, RunningStatement& statement,
                       RunningStatement* parent) override;
  void statementMatched(const CompileWatch& watch, RunningStatement& statement,
                        const CaptureList& captures) override;
  void error(const CompileWatch& watch, const WatchedError& error) override;
  void ends(const CompileWatch& watch, int code) override;

  // What was recorded so far, sorted; the recorder starts again empty.
  SourceTokens take();

private:
  struct Recording;
  std::unique_ptr<Recording> recording_;
};

// definition_tokens.cpp: the tokens of a definition file's text (lines cut at "\n", a "\r" before
// it dropped): rule markers and patterns with their captures, body lines'
// classes, directives, control commands, %N and %Nd, and comments.
std::vector<SourceToken> definitionTokens(std::string_view text);

// ---- statement_snippets.cpp ----

// One statement a source line may hold, for completion.
struct StatementSnippet {
  std::string label;          // the pattern as a user reads it: "write text"
  std::string snippet;        // LSP snippet syntax: "write ${1:text}"
  std::string documentation;  // the comment above the rule, without its "#"s
  std::uint32_t ruleLine = 0; // the pattern line in the definition
};

// The rules a source line can reach (not those only generated statements
// reach), in rule order. `lines` are the definition's lines as read, for the
// comments; an empty list gives no documentation.
std::vector<StatementSnippet> statementSnippets(const RuleSet& rules,
                                                const std::vector<std::string>& lines);

// ---- source_tokens_json.cpp ----

// Prints the tokens of a source (compiled as trace compiles it, its names
// too) or of a definition (a name ending in ".def") as one JSON line:
// {"legend":[KIND...],"tokens":[[LINE,START,LENGTH,KIND,MODIFIERS]...],
// "names":[{"name","procedure","line"}...]}. zarvo's exit code.
int runTokens(const std::string& file);
