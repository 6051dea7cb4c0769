// SPDX-License-Identifier: MIT
// The classes of a program's bytes, from the rules that took its statements,
// and of a definition's own lines.
#include "dev/analysis/source_tokens.h"

#include "dev/analysis/capture_roles.h"
#include "engine/engine.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// A byte's class while a statement is worked out: 0 for none, else the
// kind plus 1 and the modifiers above it.
using Cell = std::uint8_t;

Cell cellOf(TokenKind kind, std::uint8_t modifiers = 0) {
  return static_cast<Cell>((static_cast<unsigned>(kind) + 1) |
                           (static_cast<unsigned>(modifiers) << 4));
}
TokenKind kindOf(Cell cell) { return static_cast<TokenKind>((cell & 0x0f) - 1); }
std::uint8_t modifiersOf(Cell cell) { return static_cast<std::uint8_t>(cell >> 4); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The stretch of the text without its outer blanks and tabs.
std::pair<std::size_t, std::size_t> trimmed(std::string_view text, std::size_t begin,
                                            std::size_t end) {
  while (begin < end && isBlank(text[begin]))
    ++begin;
  while (end > begin && isBlank(text[end - 1]))
    --end;
  return {begin, end};
}

// Literal text of a pattern: words are keywords, other marks operators.
Cell literalCell(char c) {
  return isIdentChar(c) ? cellOf(TokenKind::keyword) : cellOf(TokenKind::operator_);
}

// Appends the tokens of the cells, merging neighbours of one class.
void appendTokens(std::vector<SourceToken>& tokens, const std::vector<Cell>& cells,
                  std::uint32_t line, std::size_t offset) {
  std::size_t i = 0;
  while (i < cells.size()) {
    if (cells[i] == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < cells.size() && cells[end] == cells[i])
      ++end;
    tokens.push_back({line, static_cast<std::uint32_t>(offset + i),
                      static_cast<std::uint32_t>(end - i), kindOf(cells[i]),
                      modifiersOf(cells[i])});
    i = end;
  }
}

// A find of `text` in `within` at `at` that does not cut a word on either side.
bool boundedAt(std::string_view within, std::size_t at, std::size_t length) {
  const bool wordStart = isIdentChar(within[at]);
  const bool wordEnd = isIdentChar(within[at + length - 1]);
  if (wordStart && at > 0 && isIdentChar(within[at - 1]))
    return false;
  if (wordEnd && at + length < within.size() && isIdentChar(within[at + length]))
    return false;
  return true;
}

}  // namespace

std::string_view tokenKindName(TokenKind kind) {
  switch (kind) {
  case TokenKind::keyword:
    return "keyword";
  case TokenKind::operator_:
    return "operator";
  case TokenKind::variable:
    return "variable";
  case TokenKind::function:
    return "function";
  case TokenKind::number:
    return "number";
  case TokenKind::string:
    return "string";
  case TokenKind::comment:
    return "comment";
  }
  return "keyword";
}

struct SourceTokenRecorder::Recording {
  // The main source's line being read.
  std::uint32_t lineNumber = 0;
  std::vector<std::size_t> statementStarts;  // where each of its statements starts
  std::size_t nextStatement = 0;

  // The main source's statement whose classes are being worked out.
  struct Top {
    bool active = false;
    bool matched = false;
    std::uint32_t line = 0;
    std::size_t offset = 0;  // in its line
    std::string text;
    const Rule* rule = nullptr;
    std::vector<std::pair<std::size_t, std::size_t>> captures;  // value ranges, from index 1
    std::vector<std::uint16_t> uses;                            // per capture
    std::vector<Cell> refined;  // classes its generated statements gave, per byte
    // Words its generated statements' rules spell out ("mod" of an
    // expression's chain), kept for bytes nothing else classifies.
    std::vector<Cell> literalWords;
  } top;

  std::unordered_map<const Rule*, CaptureRoles> roles;
  std::unordered_set<std::string> procedures;  // names framed or called
  std::vector<SourceToken> tokens;
  std::vector<DeclaredName> names;
  std::size_t variablesSeen = 1;  // state.variableList's head is no name
  std::uint32_t ownerLine = 0;    // the main source's line of the statement declaring names now
  std::string ownerText;          // that line's text

  const CaptureRoles& rolesOf(const Rule& rule) {
    auto found = roles.find(&rule);
    if (found == roles.end())
      found = roles.emplace(&rule, captureRoles(rule)).first;
    return found->second;
  }

  bool procedureNamed(std::string_view name) const {
    if (procedures.count(std::string(name)) != 0)
      return true;
    const std::size_t found = state.variableIndex.find(name);
    return found != NameIndex::absent && !state.variableList[found].params.empty();
  }

  // What a name the run has declared is; none for another text.
  Cell declaredNameCell(std::string_view name) const {
    if (name.empty() || state.variableIndex.find(name) == NameIndex::absent)
      return 0;
    return cellOf(procedureNamed(name) ? TokenKind::function : TokenKind::variable);
  }

  // The class a generated statement's capture gives its text; 0 for none
  // worth carrying back to the source.
  Cell leafCell(std::uint16_t uses, std::string_view text) {
    using namespace captureUse;
    if (uses & declared)
      return cellOf((uses & procedure) ? TokenKind::function : TokenKind::variable,
                    tokenDeclaration);
    if (uses & function)
      return cellOf(TokenKind::function);
    if ((uses & variable) && !(uses & stringConstants))
      return cellOf(TokenKind::variable);
    if (uses & string)
      return cellOf(TokenKind::string);
    if (uses & (emitted | arguments)) {
      if (isNumberText(text))
        return cellOf(TokenKind::number);
      return declaredNameCell(text);
    }
    return 0;
  }

  static bool refinable(std::uint16_t uses) {
    using namespace captureUse;
    if (uses == 0 || (uses & (declared | function | string)))
      return false;
    return (uses & variable) == 0 || (uses & (stringConstants | forwarded)) != 0;
  }

  // Gives the top statement's bytes of `text`, where a capture of it that
  // generated statements work on holds it, the cell, unless they have one.
  void refineText(std::string_view text, Cell cell) { refineText(text, cell, top.refined); }

  void refineText(std::string_view text, Cell cell, std::vector<Cell>& cells) {
    if (text.empty() || cell == 0)
      return;
    for (std::size_t c = 1; c < top.captures.size(); ++c) {
      if (!refinable(top.uses[c]))
        continue;
      const auto [begin, end] = top.captures[c];
      const std::string_view within = std::string_view(top.text).substr(begin, end - begin);
      for (std::size_t at = within.find(text); at != std::string_view::npos;
           at = within.find(text, at + 1)) {
        if (!boundedAt(within, at, text.size()))
          continue;
        for (std::size_t i = begin + at; i < begin + at + text.size(); ++i)
          if (cells[i] == 0)
            cells[i] = cell;
      }
    }
  }

  // The words of two or more letters in the literal text of a rule's pattern.
  void literalWordsOf(const Rule& rule) {
    const std::string_view pattern = rule.pattern;
    const std::vector<CaptureOpening>& openings = rule.preparedPattern.openingAt;
    std::size_t i = 1;
    while (i < pattern.size()) {
      if (i < openings.size() && openings[i].after != 0) {
        i = openings[i].after;
        continue;
      }
      std::size_t end = i;
      while (end < pattern.size() && isIdentChar(pattern[end]) &&
             !(end < openings.size() && openings[end].after != 0))
        ++end;
      if (end - i >= 2)
        refineText(pattern.substr(i, end - i), cellOf(TokenKind::keyword), top.literalWords);
      i = end == i ? i + 1 : end;
    }
  }

  void startTop(const RunningStatement& statement) {
    top = Top{};
    top.active = true;
    top.line = lineNumber;
    top.offset = nextStatement < statementStarts.size() ? statementStarts[nextStatement] : 0;
    ++nextStatement;
    top.text = statement.text;
    top.refined.assign(top.text.size(), 0);
    top.literalWords.assign(top.text.size(), 0);
  }

  void matchTop(const Rule& rule) {
    top.matched = true;
    top.rule = &rule;
    CaptureList captures;
    // The engine's captures view a line this view cannot place: match again
    // on its own copy, whose captures it can.
    if (!matchRule(top.text, rule, captures))
      return;
    top.captures.assign(captures.size(), {0, 0});
    for (std::size_t c = 1; c < captures.size(); ++c) {
      const std::string_view value = captures[c].value.view();
      const std::size_t begin =
          value.empty() ? 0 : static_cast<std::size_t>(value.data() - top.text.data());
      top.captures[c] = {begin, begin + value.size()};
    }
    const CaptureRoles& found = rolesOf(rule);
    top.uses.assign(captures.size(), 0);
    for (std::size_t c = 1; c < captures.size() && c < found.uses.size(); ++c)
      top.uses[c] = found.uses[c];
  }

  // The names a statement frames as a procedure or calls.
  void noteProcedures(const Rule& rule, const CaptureList& captures) {
    const CaptureRoles& found = rolesOf(rule);
    for (std::size_t c = 1; c < captures.size() && c < found.uses.size(); ++c) {
      const std::uint16_t uses = found.uses[c];
      if ((uses & captureUse::function) ||
          (uses & (captureUse::declared | captureUse::procedure)) ==
              (captureUse::declared | captureUse::procedure))
        procedures.insert(std::string(captures[c].value.view()));
    }
  }

  // A statement generated from the top one: what it does with each capture
  // refines the top one's bytes of that capture's text.
  void generated(const RunningStatement& statement, const CaptureList& captures) {
    const CaptureRoles& found = rolesOf(*statement.rule);
    if (!top.matched)
      return;
    const auto [begin, end] = trimmed(statement.text, 0, statement.text.size());
    const std::string_view whole = std::string_view(statement.text).substr(begin, end - begin);
    if (restatement(whole, *statement.rule))
      return;
    literalWordsOf(*statement.rule);
    for (std::size_t c = 1; c < captures.size() && c < found.uses.size(); ++c) {
      const std::string_view value = captures[c].value.view();
      const auto [b, e] = trimmed(value, 0, value.size());
      const std::string_view text = value.substr(b, e - b);
      refineText(text, leafCell(found.uses[c], text));
    }
  }

  // A generated statement that is a stretch of the source itself, as a line
  // whose rule runs its text again (a leading tab taken off): its rule's
  // literal text and captures classify those bytes as a statement's would.
  bool restatement(std::string_view whole, const Rule& rule) {
    if (whole.empty())
      return false;
    for (std::size_t c = 1; c < top.captures.size(); ++c) {
      if (!refinable(top.uses[c]))
        continue;
      const auto [begin, end] = top.captures[c];
      const std::string_view within = std::string_view(top.text).substr(begin, end - begin);
      const std::size_t at = within.find(whole);
      if (at == std::string_view::npos || !boundedAt(within, at, whole.size()))
        continue;
      const std::string copy(whole);
      CaptureList captures;
      if (!matchRule(copy, rule, captures))
        return false;
      const std::size_t base = begin + at;
      std::vector<Cell> cells = statementCells(copy, rule, captures, false);
      for (std::size_t i = 0; i < cells.size(); ++i)
        if (top.refined[base + i] == 0)
          top.refined[base + i] = cells[i];
      return true;
    }
    return false;
  }

  // The classes of one statement's bytes by its rule alone: literal text,
  // captures with a role of their own, and (for a source statement) text
  // the rule drops.
  std::vector<Cell> statementCells(std::string_view text, const Rule& rule,
                                   const CaptureList& captures, bool source) {
    std::vector<Cell> cells(text.size(), 0);
    const CaptureRoles& found = rolesOf(rule);
    std::vector<bool> inCapture(text.size(), false);
    for (std::size_t c = 1; c < captures.size(); ++c) {
      const std::string_view value = captures[c].value.view();
      if (value.empty())
        continue;
      const auto begin = static_cast<std::size_t>(value.data() - text.data());
      const auto [b, e] = trimmed(text, begin, begin + value.size());
      std::fill(inCapture.begin() + static_cast<std::ptrdiff_t>(begin),
                inCapture.begin() + static_cast<std::ptrdiff_t>(begin + value.size()), true);
      const std::uint16_t uses = c < found.uses.size() ? found.uses[c] : 0;
      Cell cell = 0;
      if (uses == 0 && source)
        cell = cellOf(TokenKind::comment);
      else if (!refinable(uses))
        cell = leafCell(uses, text.substr(b, e - b));
      if (cell != 0)
        std::fill(cells.begin() + static_cast<std::ptrdiff_t>(b),
                  cells.begin() + static_cast<std::ptrdiff_t>(e), cell);
    }
    // A rule that does nothing with what it takes drops the whole statement.
    const bool dropped = source && found.doesNothing && captures.size() > 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (inCapture[i] || isBlank(text[i]))
        continue;
      cells[i] = dropped ? cellOf(TokenKind::comment) : literalCell(text[i]);
    }
    return cells;
  }

  // What no generated statement classified in a capture it worked on:
  // strings the string directive takes, numbers, declared names, marks.
  void fillRefinable(std::vector<Cell>& cells, std::size_t c) {
    const auto [begin, end] = top.captures[c];
    const std::uint16_t uses = top.uses[c];
    const std::string_view text = top.text;
    // The names a frame's format gives its parameters are declared there.
    const CaptureRoles& rule = rolesOf(*top.rule);
    if (rule.frameCapture == c)
      for (const auto& [b, e] : frameNames(text.substr(begin, end - begin), rule.frameFormat))
        for (std::size_t i = begin + b; i < begin + e; ++i)
          if (cells[i] == 0)
            cells[i] = cellOf(TokenKind::variable, tokenDeclaration);
    if (uses & captureUse::stringConstants) {
      for (std::size_t i = begin; i < end; ++i) {
        if (text[i] != '"')
          continue;
        const std::size_t closing = text.find('"', i + 1);
        const std::size_t last = closing == std::string_view::npos || closing >= end ? end - 1
                                                                                    : closing;
        for (std::size_t j = i; j <= last; ++j)
          if (cells[j] == 0)
            cells[j] = cellOf(TokenKind::string);
        i = last;
      }
    }
    std::size_t i = begin;
    while (i < end) {
      if (cells[i] != 0 || isBlank(text[i])) {
        ++i;
        continue;
      }
      std::size_t wordEnd = i;
      const bool numberSign = (text[i] == '$' || text[i] == '%') && i + 1 < end &&
                              isIdentChar(text[i + 1]);
      if (isIdentChar(text[i]) || numberSign) {
        wordEnd = i + 1;
        while (wordEnd < end && isIdentChar(text[wordEnd]) && cells[wordEnd] == 0)
          ++wordEnd;
        const std::string_view word = text.substr(i, wordEnd - i);
        Cell cell = isNumberText(word) ? cellOf(TokenKind::number) : declaredNameCell(word);
        if (cell == 0 && (uses & (captureUse::variable | captureUse::arguments)) &&
            !numberSign && !(word[0] >= '0' && word[0] <= '9'))
          cell = cellOf(TokenKind::variable);
        if (cell == 0 && !numberSign)
          cell = top.literalWords[i];
        if (cell == 0 && numberSign)
          cell = cellOf(TokenKind::operator_), wordEnd = i + 1;
        for (std::size_t j = i; j < wordEnd; ++j)
          cells[j] = cell;
        i = wordEnd;
        continue;
      }
      if (text[i] != '"')
        cells[i] = cellOf(TokenKind::operator_);
      ++i;
    }
  }

  void finishTop() {
    if (!top.active)
      return;
    top.active = false;
    if (!top.matched || top.rule == nullptr)
      return;
    CaptureList captures;
    if (!matchRule(top.text, *top.rule, captures))
      return;
    std::vector<Cell> cells = statementCells(top.text, *top.rule, captures, true);
    for (std::size_t c = 1; c < top.captures.size(); ++c) {
      if (!refinable(top.uses[c]))
        continue;
      for (std::size_t i = top.captures[c].first; i < top.captures[c].second; ++i)
        if (top.refined[i] != 0)
          cells[i] = top.refined[i];
      fillRefinable(cells, c);
    }
    appendTokens(tokens, cells, top.line, top.offset);
  }

  // The names declared since the last look, each given to the statement
  // that was running: the compile's own table, without the names a rule
  // made up that the program never wrote (labels of strings, helpers).
  void takeNames() {
    for (; variablesSeen < state.variableList.size(); ++variablesSeen) {
      const Variable& variable = state.variableList[variablesSeen];
      const std::string& name = variable.name;
      if (name.empty() || name[0] == '$')
        continue;
      if (ownerLine != 0 ? !writtenIn(ownerText, name) : name[0] == '.')
        continue;
      names.push_back({name, procedureNamed(name), ownerLine});
    }
  }

  // A name called or framed after it was declared is a procedure too.
  void markLateProcedures() {
    for (DeclaredName& name : names)
      if (!name.procedure && procedures.count(name.name) != 0)
        name.procedure = true;
  }

  static bool writtenIn(std::string_view line, std::string_view name) {
    for (std::size_t at = line.find(name); at != std::string_view::npos;
         at = line.find(name, at + 1))
      if (boundedAt(line, at, name.size()))
        return true;
    return false;
  }

  void finish() {
    finishTop();
    takeNames();
  }
};

SourceTokenRecorder::SourceTokenRecorder() : recording_(std::make_unique<Recording>()) {}
SourceTokenRecorder::~SourceTokenRecorder() = default;

void SourceTokenRecorder::lineStarts(const CompileWatch& watch) {
  if (watch.sources().size() != 1)
    return;
  Recording& r = *recording_;
  r.finish();
  const std::uint64_t number = watch.sources().back().second;
  r.lineNumber = number > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(number);
  const std::string_view line = state.sourceLine;
  r.statementStarts.assign(1, 0);
  r.nextStatement = 0;
  std::size_t last = std::string_view::npos;
  for (std::size_t at = line.find(';'); at != std::string_view::npos; at = line.find(';', at + 1)) {
    r.tokens.push_back({r.lineNumber, static_cast<std::uint32_t>(at), 1, TokenKind::operator_, 0});
    r.statementStarts.push_back(at + 1);
    last = at;
  }
  // The text after a line's last ";" is never compiled.
  if (last != std::string_view::npos) {
    const auto [begin, end] = trimmed(line, last + 1, line.size());
    if (begin < end)
      r.tokens.push_back({r.lineNumber, static_cast<std::uint32_t>(begin),
                          static_cast<std::uint32_t>(end - begin), TokenKind::comment, 0});
  }
}

void SourceTokenRecorder::statementStarts(const CompileWatch&, RunningStatement& statement,
                                          RunningStatement* parent) {
  if (parent != nullptr || statement.depth != 0)
    return;
  Recording& r = *recording_;
  r.finish();
  if (statement.sourceDepth == 1) {
    r.startTop(statement);
    r.ownerLine = r.lineNumber;
    r.ownerText = state.sourceLine;
  } else {
    r.ownerLine = 0;
  }
}

void SourceTokenRecorder::statementMatched(const CompileWatch&, RunningStatement& statement,
                                           const CaptureList& captures) {
  Recording& r = *recording_;
  r.noteProcedures(*statement.rule, captures);
  if (statement.sourceDepth != 1 || !r.top.active)
    return;
  if (statement.depth == 0)
    r.matchTop(*statement.rule);
  else
    r.generated(statement, captures);
}

void SourceTokenRecorder::error(const CompileWatch&, const WatchedError&) { recording_->finish(); }

void SourceTokenRecorder::ends(const CompileWatch&, int) { recording_->finish(); }

SourceTokens SourceTokenRecorder::take() {
  Recording& r = *recording_;
  r.finish();
  r.markLateProcedures();
  SourceTokens result;
  result.tokens = std::move(r.tokens);
  result.names = std::move(r.names);
  std::stable_sort(result.tokens.begin(), result.tokens.end(),
                   [](const SourceToken& a, const SourceToken& b) {
                     return a.line != b.line ? a.line < b.line : a.start < b.start;
                   });
  r.tokens.clear();
  r.names.clear();
  return result;
}
