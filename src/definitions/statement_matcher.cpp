#include "definitions.h"

#include "../diagnostics/diagnostics.h"

#include <bit>
#include <cstring>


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

std::string_view withoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ')
    --end;
  return text.substr(0, end);
}

// Where a capture that starts at `s` ends: at the first occurrence of its
// delimiter, or for a word capture at the first blank after its first
// character (the blanks after it are skipped unless the delimiter is a
// blank). Returns false when the statement ends while a delimiter is expected.
bool scanCapture(std::string_view statement, std::size_t& s, int delimiter, bool wordCapture,
                 std::size_t& valueEnd) {
  if (!wordCapture) {
    if (delimiter == endOfText) {
      s = valueEnd = statement.size();
      return true;
    }
    std::size_t found = statement.find(static_cast<char>(delimiter), s);
    if (found == std::string_view::npos)
      return false;
    s = valueEnd = found;
    return true;
  }
  // The first character is taken whatever it is; the word ends at a blank.
  if (characterAt(statement, s) != delimiter) {
    if (s == statement.size())
      return false;
    ++s;
    while (s < statement.size() && statement[s] != ' ' &&
           static_cast<unsigned char>(statement[s]) != delimiter)
      ++s;
  }
  valueEnd = s;
  if (s < statement.size() && statement[s] == ' ') {
    if (delimiter != ' ')
      s = skipBlanks(statement, s);
    return characterAt(statement, s) != endOfText || delimiter == endOfText;
  }
  return s < statement.size() || delimiter == endOfText;
}

// Where the run (never empty) first stands in the statement from `from` on:
// the library's search with the short comparison of the rest inline.
std::size_t findRun(std::string_view statement, std::size_t from, std::string_view run) {
  if (statement.size() < run.size())
    return std::string_view::npos;
  const char* const begin = statement.data();
  const char* const last = begin + (statement.size() - run.size());
  for (const char* at = begin + from; at <= last; ++at) {
    at = static_cast<const char*>(
        std::memchr(at, run[0], static_cast<std::size_t>(last - at) + 1));
    if (at == nullptr)
      return std::string_view::npos;
    if (sameCharacters(at + 1, run.data() + 1, run.size() - 1))
      return static_cast<std::size_t>(at - begin);
  }
  return std::string_view::npos;
}

// Whether the statement holds the runs one after the other.
bool holdsRuns(std::string_view statement, const std::vector<std::string>& runs) {
  std::size_t from = 0;
  for (const std::string& run : runs) {
    std::size_t at = findRun(statement, from, run);
    if (at == std::string_view::npos)
      return false;
    from = at + run.size();
  }
  return true;
}

}  // namespace

PreparedPattern preparePattern(std::string_view pattern) {
  PreparedPattern prepared;
  prepared.openingAt.assign(pattern.size(), CaptureOpening{});
  for (std::size_t p = 0; p + 1 < pattern.size(); ++p) {
    if (pattern[p] != '(' || pattern[p + 1] != '%')
      continue;
    CaptureOpening opening;
    opening.word = characterAt(pattern, p + 2) == 's';
    std::size_t close = pattern.find(')', p + 1);
    opening.after = static_cast<std::uint16_t>(close == std::string_view::npos ? pattern.size()
                                                                              : close + 1);
    opening.delimiter = characterAt(pattern, opening.after);
    prepared.openingAt[p] = opening;
  }
  return prepared;
}

bool matchRule(std::string_view statement, std::string_view pattern, CaptureList& captures) {
  return matchPrepared(statement, pattern, preparePattern(pattern), captures);
}

namespace {

// How many characters from the start of both texts are the same, at most
// `limit`; eight at a time where the machine allows.
std::size_t commonLength(const char* one, const char* other, std::size_t limit) {
  std::size_t same = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; same + 8 <= limit; same += 8) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, one + same, 8);
      std::memcpy(&b, other + same, 8);
      if (a != b)
        return same + static_cast<std::size_t>(std::countr_zero(a ^ b) / 8);
    }
  }
  while (same < limit && one[same] == other[same])
    ++same;
  return same;
}

}  // namespace

// One pass over statement and pattern without backtracking. A capture runs to
// the first occurrence of its delimiter, the pattern character after its ")";
// a word capture "(%s...)" also stops at the first blank after its first character.
bool matchPrepared(std::string_view statement, std::string_view pattern,
                   const PreparedPattern& prepared, CaptureList& captures) {
  const std::size_t statementEnd = statement.size();
  const std::size_t patternEnd = pattern.size();
  std::size_t s = skipBlanks(statement, 0);
  std::size_t p = 1;
  // Captures of an earlier statement are overwritten in place, keeping their
  // storage; the head is never written to.
  if (captures.empty())
    captures.emplace_back();
  std::size_t count = 1;
  while (p < patternEnd) {
    const std::size_t statementLeft = statementEnd - s;
    const std::size_t patternLeft = patternEnd - p;
    const std::size_t consumed = commonLength(statement.data() + s, pattern.data() + p,
                                              statementLeft < patternLeft ? statementLeft
                                                                          : patternLeft);
    s += consumed;
    p += consumed;
    if (pattern[p - 1] == ' ' && s < statementEnd && statement[s] == ' ') {
      s = skipBlanks(statement, s);
    } else {
      // A "(" the statement has where the pattern opens a capture belongs to the capture.
      if (consumed > 0 && p < patternEnd && pattern[p] == '%' && pattern[p - 1] == '(') {
        --s;
        --p;
      }
      if (p < patternEnd && pattern[p] == '(') {
        const CaptureOpening& opening = prepared.openingAt[p];
        if (opening.after == 0) {
          ++p;
          break;
        }
        p = opening.after;
        const std::size_t start = s;
        std::size_t valueEnd = s;
        if (!scanCapture(statement, s, opening.delimiter, opening.word, valueEnd))
          return false;
        if (count == captures.size())
          captures.emplace_back();
        Capture& capture = captures[count++];
        capture.name.clear();
        capture.value.refer(withoutTrailingBlanks(statement.substr(start, valueEnd - start)));
      }
    }
    if (characterAt(statement, s) != characterAt(pattern, p))
      break;
  }
  if (s < statementEnd || p < patternEnd)
    return false;
  captures.resize(count);
  return true;
}

namespace {

// The node after `node` for the next character, or 0 for none (each
// character has one child at most).
std::uint32_t childOf(const PrefixNode& node, char next) {
  for (const auto& [character, child] : node.children)
    if (character == next)
      return child;
  return 0;
}

// The candidate lists of one statement: the rules that may match whatever
// comes first, and the rules of each prefix the statement begins with. Each
// list is in file order, and the lists are read together in file order.
struct CandidateLists {
  std::vector<const std::vector<std::uint32_t>*> lists;  // lists still holding candidates
  std::vector<std::size_t> positions;                    // next unread entry of each list

  void start(std::string_view statement, const RuleSet& rules) {
    lists.clear();
    positions.clear();
    add(rules.anyStart);
    std::uint32_t node = 0;
    for (std::size_t s = skipBlanks(statement, 0);
         s < statement.size() && !rules.prefixes.empty(); ++s) {
      const std::uint32_t next = childOf(rules.prefixes[node], statement[s]);
      if (next == 0)
        break;
      node = next;
      add(rules.prefixes[node].rules);
    }
  }

  void add(const std::vector<std::uint32_t>& list) {
    if (list.empty())
      return;
    lists.push_back(&list);
    positions.push_back(0);
  }

  // The next candidate in file order, or false when there is none.
  bool next(std::uint32_t& candidate) {
    std::size_t best = lists.size();
    for (std::size_t i = 0; i < lists.size(); ++i)
      if (positions[i] < lists[i]->size() &&
          (best == lists.size() || (*lists[i])[positions[i]] < (*lists[best])[positions[best]]))
        best = i;
    if (best == lists.size())
      return false;
    candidate = (*lists[best])[positions[best]++];
    return true;
  }
};

}  // namespace

namespace {

// The candidates of the deepest node with rules that the statement's start reaches.
const std::vector<std::uint32_t>& candidateList(std::string_view statement, const RuleSet& rules) {
  const std::vector<std::uint32_t>* list = &rules.anyStart;
  std::uint32_t node = 0;
  for (std::size_t s = skipBlanks(statement, 0); s < statement.size(); ++s) {
    const std::uint32_t next = childOf(rules.prefixes[node], statement[s]);
    if (next == 0)
      break;
    node = next;
    if (!rules.prefixes[node].candidates.empty())
      list = &rules.prefixes[node].candidates;
  }
  return *list;
}

bool tryRule(std::string_view statement, const RuleSet& rules, std::uint32_t candidate,
             CaptureList& captures) {
  const Rule& rule = rules.rules[candidate];
  if (candidate < rules.requiredRuns.size() && !holdsRuns(statement, rules.requiredRuns[candidate]))
    return false;
  return candidate < rules.preparedPatterns.size()
             ? matchPrepared(statement, rule.pattern, rules.preparedPatterns[candidate], captures)
             : matchRule(statement, rule.pattern, captures);
}

const Rule& firstMatch(std::string_view statement, const RuleSet& rules,
                       const std::vector<std::uint32_t>& candidates, CaptureList& captures) {
  for (std::uint32_t candidate : candidates)
    if (tryRule(statement, rules, candidate, captures))
      return rules.rules[candidate];
  captures.clear();
  reportError(CompileError::noRuleMatches);
}

}  // namespace

// Only rules that can match are tried, in file order, so the rule chosen is
// the first of the file that matches.
const Rule& matchStatement(std::string_view statement, const RuleSet& rules,
                           CaptureList& captures) {
  if (rules.candidateLists)
    return firstMatch(statement, rules, candidateList(statement, rules), captures);
  // Nothing below runs another statement, so one set of lists serves every call.
  static CandidateLists candidates;
  candidates.start(statement, rules);
  std::uint32_t candidate;
  while (candidates.next(candidate))
    if (tryRule(statement, rules, candidate, captures))
      return rules.rules[candidate];
  captures.clear();
  reportError(CompileError::noRuleMatches);
}
