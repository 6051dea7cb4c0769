// SPDX-License-Identifier: MIT
// Semantic tokens and completion, from what a document's last check told:
// a source's tokens and names come with its compile's records, a
// definition's tokens from its text.
#include "dev/lsp/features/requests.h"

#include "engine/engine.h"

#include <algorithm>
#include <set>

namespace {

// The document's bytes of one line, with the column of a byte in it.
struct LineColumns {
  // This is a view, so it must not outlive the document's text or an edit of it.
  std::string_view text;
  PositionEncoding encoding;
  std::uint32_t column(std::size_t byte) const {
    // A byte past the end of the line gives the column of its end.
    return columnsOf(text.substr(0, std::min(byte, text.size())), encoding);
  }
};

// The token of the line (from 1) that holds the byte, or null.
const SourceToken* tokenAt(const std::vector<SourceToken>& tokens, std::uint32_t line,
                           std::size_t byte) {
  // The binary search needs the tokens sorted by line.
  const auto from = std::lower_bound(
      tokens.begin(), tokens.end(), line,
      [](const SourceToken& token, std::uint32_t wanted) { return token.line < wanted; });
  // The end counts as inside, so a cursor right behind a word still finds it: a token at 4 of
  // length 3 holds bytes 4 to 7. Where two tokens touch, the earlier one is taken.
  for (auto at = from; at != tokens.end() && at->line == line; ++at)
    if (byte >= at->start && byte <= at->start + at->length)
      return &*at;
  return nullptr;
}

bool anyTokenOn(const std::vector<SourceToken>& tokens, std::uint32_t line) {
  const auto from = std::lower_bound(
      tokens.begin(), tokens.end(), line,
      [](const SourceToken& token, std::uint32_t wanted) { return token.line < wanted; });
  return from != tokens.end() && from->line == line;
}

// Editors compare sort keys as strings, where "10" would come before "9". Filled up to eight
// digits, "00000009" stands before "00000010" and the order of the numbers is kept.
std::string orderKey(std::size_t index) {
  std::string key = std::to_string(index);
  return std::string(key.size() < 8 ? 8 - key.size() : 0, '0') + key;
}

// The word the cursor ends, and where it starts, in bytes of the line.
struct Typed {
  std::uint32_t line = 0;  // from 0
  std::string_view text;   // the whole line
  // wordStart is at most cursor, and cursor at most the size of the text; typedAt sees to both,
  // and word() relies on it.
  std::size_t wordStart = 0;
  std::size_t cursor = 0;
  std::string_view word() const { return text.substr(wordStart, cursor - wordStart); }
};

// Walks back from the cursor over identifier characters. What stands right of the cursor is not
// part of the word: in "ab cde" with the cursor behind the d, the word is "cd", from byte 3 to 5.
Typed typedAt(const Workspace& workspace, const Document& document, Position position) {
  Typed typed;
  const TextLines& lines = document.lines;
  typed.line = std::min<std::uint32_t>(position.line,
                                       static_cast<std::uint32_t>(lines.lineStarts.size() - 1));
  typed.text = lineText(lines, typed.line);
  const std::size_t offset = byteOffset(lines, {typed.line, position.column}, workspace.encoding);
  typed.cursor = std::min(offset - lines.lineStarts[typed.line], typed.text.size());
  typed.wordStart = typed.cursor;
  while (typed.wordStart > 0 && isIdentChar(typed.text[typed.wordStart - 1]))
    --typed.wordStart;
  return typed;
}

// Accepting an item replaces only the word up to the cursor and leaves the text behind it alone.
Range replacedRange(const Workspace& workspace, const Typed& typed) {
  const LineColumns columns{typed.text, workspace.encoding};
  return {{typed.line, columns.column(typed.wordStart)}, {typed.line, columns.column(typed.cursor)}};
}

// Offers the snippets whose label begins with the typed word; with no word typed, all of them fit.
void addStatements(Workspace& workspace, const SourceTrace& trace, const Typed& typed,
                   CompletionList& result) {
  if (trace.filesUsed.empty())
    return;
  const std::string& definition = trace.filesUsed.front();
  const std::string name = baseName(definition);
  const std::vector<StatementSnippet>& snippets = workspace.snippetsOf(definition);
  for (std::size_t i = 0; i < snippets.size(); ++i) {
    const StatementSnippet& snippet = snippets[i];
    if (!snippet.label.starts_with(typed.word()))
      continue;
    CompletionItem item;
    item.label = snippet.label;
    item.detail = "rule " + name + ":" + std::to_string(snippet.ruleLine);
    item.documentation = snippet.documentation;
    item.filterText = snippet.label;
    item.range = replacedRange(workspace, typed);
    item.newText = snippet.snippet;
    item.snippet = true;
    // The index counts the skipped snippets too, so the items keep the order of the list.
    item.sortText = orderKey(i);
    result.items.push_back(std::move(item));
  }
}

void addNames(const Workspace& workspace, const SourceTrace& trace, const Typed& typed,
              CompletionList& result) {
  std::set<std::string_view> offered;
  const std::uint32_t line = typed.line + 1;
  for (const DeclaredName& name : trace.compile.names) {
    // Declared so far: in an include (line 0) or on a line above.
    if (name.line >= line || !name.name.starts_with(typed.word()) ||
        !offered.insert(name.name).second)
      continue;
    CompletionItem item;
    item.label = name.name;
    item.kind = name.procedure ? CompletionKind::function : CompletionKind::variable;
    item.detail = name.line > 0 ? "declared at line " + std::to_string(name.line)
                                : std::string("declared in an include");
    item.filterText = name.name;
    item.range = replacedRange(workspace, typed);
    item.newText = name.name;
    item.sortText = orderKey(result.items.size());
    result.items.push_back(std::move(item));
  }
}

}  // namespace

// The list runs in the order of TokenKind because semanticTokensOf sends the kind's number as an
// index into it. Leaving one out or sorting the list would give every later kind a wrong name.
std::vector<std::string> semanticTokenTypes() {
  std::vector<std::string> types;
  for (std::size_t kind = 0; kind < tokenKindCount; ++kind)
    types.emplace_back(tokenKindName(static_cast<TokenKind>(kind)));
  return types;
}

SemanticTokens semanticTokensOf(const Workspace& workspace, const Document& document,
                                std::optional<Range> range) {
  // Keeps a definition's tokens alive for the whole call, since tokens only points at them. A
  // source's tokens stay in its trace and are not copied.
  std::vector<SourceToken> ofDefinition;
  const std::vector<SourceToken>* tokens = nullptr;
  if (document.trace) {
    tokens = &document.trace->compile.tokens;
  } else if (document.kind == DocumentKind::definition) {
    ofDefinition = definitionTokens(document.lines.text);
    tokens = &ofDefinition;
  }
  SemanticTokens result;
  if (tokens == nullptr)
    return result;
  const TextLines& lines = document.lines;
  std::uint32_t lastLine = 0;
  std::uint32_t lastStart = 0;
  bool first = true;
  for (const SourceToken& token : *tokens) {
    // Token lines count from 1, so 0 has no place in the text, and neither has a line past its
    // end.
    if (token.line == 0 || token.line > lines.lineStarts.size())
      continue;
    const std::uint32_t line = token.line - 1;
    if (range && (line < range->start.line || line > range->end.line))
      continue;
    const LineColumns columns{lineText(lines, line), workspace.encoding};
    // A token that begins at or behind the end of the line has nothing to mark; one that runs over
    // the end is cut there by column().
    if (token.start >= columns.text.size())
      continue;
    const std::uint32_t start = columns.column(token.start);
    const std::uint32_t end = columns.column(std::size_t{token.start} + token.length);
    // Sorted and apart, as LSP has them; anything else is left out.
    if (end <= start || (!first && (line < lastLine || (line == lastLine && start < lastStart))))
      continue;
    const std::uint32_t lineDelta = first ? line : line - lastLine;
    result.data.insert(result.data.end(),
                       {lineDelta, lineDelta == 0 && !first ? start - lastStart : start,
                        end - start, static_cast<std::uint32_t>(token.kind), token.modifiers});
    // Only a token that was sent moves the base. If a skipped one did, the client would place all
    // later tokens wrongly.
    lastLine = line;
    lastStart = start;
    first = false;
  }
  return result;
}

CompletionList sourceCompletionAt(Workspace& workspace, const Document& document,
                                  Position position) {
  CompletionList result;
  // The caller must have a checked source here, as the trace is read without a test.
  const SourceTrace& trace = *document.trace;
  const Typed typed = typedAt(workspace, document, position);
  const std::string_view before = typed.text.substr(0, typed.wordStart);
  // Only the text before the typed word is looked at, so the first word of an indented line still
  // counts as the line's start.
  const bool lineStart = before.find_first_not_of(" \t") == std::string_view::npos;
  if (lineStart)
    addStatements(workspace, trace, typed, result);
  // A capture the rules look up as a variable or a procedure (a statement
  // may start with one); or a line the compile did not tell (it failed
  // there, or stopped before), where a word is typed after its start.
  const std::vector<SourceToken>& tokens = trace.compile.tokens;
  const SourceToken* token = tokenAt(tokens, typed.line + 1, typed.wordStart);
  // A name being declared is new, so the names from above are not offered for it.
  const bool inName = token != nullptr &&
                      (token->kind == TokenKind::variable || token->kind == TokenKind::function) &&
                      (token->modifiers & tokenDeclaration) == 0;
  // An empty word would match every name, so on a line without tokens at least one character must
  // be typed. Statements and names can both be offered at one place.
  if (inName || (!lineStart && !anyTokenOn(tokens, typed.line + 1) && !typed.word().empty()))
    addNames(workspace, trace, typed, result);
  return result;
}
