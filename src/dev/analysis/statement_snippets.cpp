// SPDX-License-Identifier: MIT
// The statements a definition accepts at the start of a source line, as
// completion snippets with a placeholder per capture.
#include "dev/analysis/source_tokens.h"


#include "dev/analysis/lint_shadowing.h"

#include <unordered_set>

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isUpperWordChar(char c) { return isUpper(c) || (c >= '0' && c <= '9') || c == '_'; }
bool isLetter(char c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }

// The comment lines right above the pattern line, without their "#".
std::string commentAbove(const std::vector<std::string>& lines, std::uint32_t patternLine) {
  std::vector<std::string_view> block;
  // Line numbers count from 1: the pattern line is element patternLine - 1.
  for (std::size_t i = patternLine >= 1 ? patternLine - 1 : 0; i > 0 && i <= lines.size();) {
    --i;
    const std::string_view line = lines[i];
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || line[first] != '#')
      break;
    std::string_view text = line.substr(first + 1);
    if (!text.empty() && text[0] == ' ')
      text.remove_prefix(1);
    block.push_back(text);
  }
  std::string comment;
  for (auto line = block.rbegin(); line != block.rend(); ++line) {
    if (!comment.empty())
      comment += '\n';
    comment.append(*line);
  }
  return comment;
}

// The words in capitals of the comment's first line ("write TEXT: ..."),
// which name the captures where the writer spelt the statement out.
std::vector<std::string> capitalWords(std::string_view comment) {
  const std::string_view first = comment.substr(0, comment.find('\n'));
  std::vector<std::string> words;
  for (std::size_t i = 0; i < first.size();) {
    if (!isUpper(first[i]) || (i > 0 && (isLetter(first[i - 1]) || first[i - 1] == '_'))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < first.size() && isUpperWordChar(first[end]))
      ++end;
    if (end == first.size() || !isLetter(first[end])) {
      std::string word(first.substr(i, end - i));
      for (char& c : word)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      words.push_back(std::move(word));
    }
    i = end;
  }
  return words;
}

void appendEscaped(std::string& snippet, char c) {
  if (c == '$' || c == '}' || c == '\\')
    snippet += '\\';
  snippet += c;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// A pattern a user types at the start of a line: not one only generated
// statements reach, nor the empty one, a catch-all or one that starts with
// what the statement's leading blanks never leave (a blank, a tab).
bool offeredAtLineStart(const Rule& rule) {
  const std::string_view pattern = rule.pattern;
  if (pattern.size() < 2 || isGeneratedOnly(pattern) || isCatchAll(pattern))
    return false;
  return pattern[1] != ' ' && pattern[1] != '\t';
}

}  // namespace

std::vector<StatementSnippet> statementSnippets(const RuleSet& rules,
                                                const std::vector<std::string>& lines) {
  std::vector<StatementSnippet> snippets;
  std::unordered_set<std::string> offered;
  std::string groupComment;  // the comment of the rules since the last one
  for (const Rule& rule : rules.rules) {
    std::string comment = commentAbove(lines, rule.line);
    if (!comment.empty())
      groupComment = comment;
    if (!offeredAtLineStart(rule))
      continue;
    const std::string& documentation = comment.empty() ? groupComment : comment;
    const std::vector<std::string> names = capitalWords(documentation);
    const std::string_view pattern = withoutTrailingBlanks(std::string_view(rule.pattern).substr(1));
    StatementSnippet snippet;
    snippet.ruleLine = rule.line;
    snippet.documentation = documentation;
    std::size_t capture = 0;
    for (std::size_t i = 0; i < pattern.size();) {
      if (pattern[i] != '(' || i + 1 >= pattern.size() || pattern[i + 1] != '%') {
        snippet.label += pattern[i];
        appendEscaped(snippet.snippet, pattern[i]);
        ++i;
        continue;
      }
      const std::size_t close = pattern.find(')', i + 1);
      i = close == std::string_view::npos ? pattern.size() : close + 1;
      ++capture;
      const std::string number = std::to_string(capture);
      if (capture <= names.size()) {
        snippet.label += names[capture - 1];
        snippet.snippet += "${" + number + ":" + names[capture - 1] + "}";
      } else if (i < pattern.size() || names.empty()) {
        snippet.label += "text";
        snippet.snippet += "${" + number + ":text}";
      }
      // A last capture the comment does not name is the rest a rule checks
      // is empty ("(%n)((%a))(%x)"): nothing to type there.
    }
    if (snippet.label.empty() || !offered.insert(snippet.snippet).second)
      continue;
    snippets.push_back(std::move(snippet));
  }
  return snippets;
}
