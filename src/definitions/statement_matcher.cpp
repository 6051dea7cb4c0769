#include "definitions.h"

#include "../diagnostics/diagnostics.h"

namespace {

// Reading past the last character of either text gives this, "the end".
constexpr int endOfText = -1;

int characterAt(std::string_view text, std::size_t position) {
  return position < text.size() ? static_cast<unsigned char>(text[position]) : endOfText;
}

std::size_t skipBlanks(std::string_view text, std::size_t position) {
  while (characterAt(text, position) == ' ')
    ++position;
  return position;
}

std::string withoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ')
    --end;
  return std::string(text.substr(0, end));
}

}  // namespace

// One pass over statement and pattern without backtracking. A capture runs to
// the first occurrence of its delimiter, the pattern character after its ")";
// a word capture "(%s...)" also stops at the first blank after its first character.
bool matchRule(std::string_view statement, std::string_view pattern, CaptureList& captures) {
  std::size_t s = skipBlanks(statement, 0);
  std::size_t p = 1;
  captures.assign(1, Capture{});
  while (characterAt(pattern, p) != endOfText) {
    std::size_t consumed = 0;
    while (characterAt(statement, s) == characterAt(pattern, p) &&
           characterAt(pattern, p) != endOfText) {
      ++s;
      ++p;
      ++consumed;
    }
    const bool blankRun = characterAt(pattern, p - 1) == ' ' && characterAt(statement, s) == ' ';
    if (blankRun) {
      s = skipBlanks(statement, s);
    } else {
      // A "(" the statement has where the pattern opens a capture belongs to the capture.
      if (consumed > 0 && characterAt(pattern, p) == '%' && characterAt(pattern, p - 1) == '(') {
        --s;
        --p;
      }
      if (characterAt(pattern, p) == '(') {
        ++p;
        if (characterAt(pattern, p) != '%')
          break;
        const bool wordCapture = characterAt(pattern, p + 1) == 's';
        std::size_t close = pattern.find(')', p);
        p = close == std::string_view::npos ? pattern.size() : close + 1;
        const int delimiter = characterAt(pattern, p);
        Capture& capture = captures.emplace_back();
        const std::size_t start = s;
        while (characterAt(statement, s) != delimiter) {
          if (characterAt(statement, s) == endOfText)
            return false;
          ++s;
          if (wordCapture && characterAt(statement, s) == ' ') {
            if (delimiter != ' ')
              s = skipBlanks(statement, s);
            break;
          }
        }
        if (characterAt(statement, s) == endOfText && delimiter != endOfText)
          return false;
        capture.value = withoutTrailingBlanks(statement.substr(start, s - start));
      }
    }
    if (characterAt(statement, s) != characterAt(pattern, p))
      break;
  }
  return characterAt(statement, s) == endOfText && characterAt(pattern, p) == endOfText;
}

// Candidates come from the first-character index in file order, so the rule
// chosen is the first of the file that matches.
const Rule& matchStatement(std::string_view statement, const RuleSet& rules,
                           CaptureList& captures) {
  std::size_t first = skipBlanks(statement, 0);
  static const std::vector<std::uint32_t> none;
  const std::vector<std::uint32_t>& demanding =
      first < statement.size()
          ? rules.byFirstCharacter[static_cast<unsigned char>(statement[first])]
          : none;
  const std::vector<std::uint32_t>& open = rules.anyFirstCharacter;
  std::size_t d = 0;
  std::size_t o = 0;
  while (d < demanding.size() || o < open.size()) {
    std::uint32_t candidate;
    if (o == open.size() || (d < demanding.size() && demanding[d] < open[o]))
      candidate = demanding[d++];
    else
      candidate = open[o++];
    const Rule& rule = rules.rules[candidate];
    if (matchRule(statement, rule.pattern, captures))
      return rule;
  }
  captures.clear();
  reportError(CompileError::noRuleMatches);
}
