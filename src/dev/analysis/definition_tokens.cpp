// SPDX-License-Identifier: MIT
// The classes of a definition's own lines, read as the loader and the body
// interpreter read them, so that any editor colours a definition.
#include "dev/analysis/source_tokens.h"

#include "dev/analysis/capture_roles.h"

namespace {

// Walks a definition line by line through the states header, between rules, in a rule and after,
// and lets LineTokens add the tokens of each line to one shared vector. The marker that starts a
// rule is remembered, because only a line beginning with it ends that rule. Tokens come out in
// line order, with lines counted from 1 and columns from 0.
constexpr std::string_view definitionSectionEnd = "/.";

struct LineTokens {
  std::vector<SourceToken>& tokens;
  std::uint32_t line;

  void add(std::size_t start, std::size_t length, TokenKind kind) {
    // Empty stretches are dropped here, so callers may pass a length of 0 without checking.
    if (length > 0)
      tokens.push_back({line, static_cast<std::uint32_t>(start),
                        static_cast<std::uint32_t>(length), kind, 0});
  }

  // The "%" forms from `from`, other text left as it is.
  void percentForms(std::string_view text, std::size_t from) {
    // The leading :: is needed, as this member hides the free function of the same name.
    for (const PercentForm& form : ::percentForms(text, from)) {
      const TokenKind kind = form.kind == PercentForm::Kind::percent ? TokenKind::operator_
                             : form.kind == PercentForm::Kind::registerName ? TokenKind::keyword
                             : form.kind == PercentForm::Kind::size         ? TokenKind::function
                                                                            : TokenKind::variable;
      add(form.at, form.length, kind);
    }
  }

  void pattern(std::string_view text) {
    // The first character is the marker whatever it is, so the line must not be empty; the caller
    // passes only lines with something other than blanks.
    add(0, 1, TokenKind::keyword);
    std::size_t i = 1;
    while (i < text.size()) {
      // Only "(%" opens a capture, which runs to the next ")" or, without one, to the end of the
      // line; a plain "(" is literal text. "!if (%1) then" gives the marker, "if" at 1, "(%1)" at
      // 4 and "then" at 9.
      if (text[i] == '(' && i + 1 < text.size() && text[i + 1] == '%') {
        const std::size_t close = text.find(')', i + 1);
        const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
        add(i, end - i, TokenKind::variable);
        i = end;
        continue;
      }
      std::size_t end = i;
      while (end < text.size() && text[end] != ' ' &&
             !(text[end] == '(' && end + 1 < text.size() && text[end + 1] == '%'))
        ++end;
      add(i, end - i, TokenKind::string);
      // At a blank the literal is empty, so i has to be moved on by hand or the loop would never
      // end.
      i = end == i ? i + 1 : end;
    }
  }

  void body(std::string_view text) {
    const BodyLineForm form = readBodyLineForm(text);
    switch (form.kind) {
    case BodyLineForm::Kind::nothing:
      if (form.at < text.size())
        add(form.at, text.size() - form.at, TokenKind::comment);
      return;
    case BodyLineForm::Kind::emit:
    case BodyLineForm::Kind::typedEmit:
      add(form.at, 1, TokenKind::operator_);
      percentForms(text, form.at + 1);
      return;
    case BodyLineForm::Kind::directive: {
      add(form.at, form.letter != 0 ? 2 : 1, TokenKind::keyword);
      std::size_t from = form.at + 2;
      if (form.letter == 'c' && from < text.size() && text[from] >= '0' && text[from] <= '9')
        add(from++, 1, TokenKind::variable);
      // The format of !v and !c is the text between the quotes.
      const std::size_t quote = form.letter == 'v' || form.letter == 'c'
                                    ? text.find('"', from)
                                    : std::string_view::npos;
      // The cut keeps the line's start, so the offsets found remain columns of the whole line;
      // without a quote npos keeps all of it. With form.at 1, ' !c1 %2 "n,"' has its directive at
      // 1, its digit at 3, "%" forms sought from 4 up to 8, and the format at 8 with length 4. An
      // unclosed format runs to the end of the line.
      percentForms(text.substr(0, quote), from);
      if (quote != std::string_view::npos) {
        const std::size_t closing = text.find('"', quote + 1);
        add(quote, (closing == std::string_view::npos ? text.size() : closing + 1) - quote,
            TokenKind::string);
      }
      return;
    }
    case BodyLineForm::Kind::control: {
      std::size_t end = form.at + 1;
      // The keyword is at most three characters long and stops early at a blank or a "%", which
      // may begin a form of its own.
      while (end < text.size() && end < form.at + 3 && text[end] != ' ' && text[end] != '%')
        ++end;
      add(form.at, end - form.at, TokenKind::keyword);
      percentForms(text, end);
      return;
    }
    }
  }
};

}  // namespace

std::vector<SourceToken> definitionTokens(std::string_view text) {
  std::vector<SourceToken> tokens;
  enum class Part : std::uint8_t { header, betweenRules, inRule, after } part = Part::header;
  char marker = 0;
  std::uint32_t number = 0;
  std::size_t at = 0;
  // Nothing below the end of the rules gets a token, so the walk stops there.
  while (at < text.size() && part != Part::after) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // CR LF counts as one line end, a lone CR or LF as one each; otherwise the line numbers would
    // drift. On a last line without an end, at becomes size + 1 and the loop stops.
    at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
             ? end + 2
             : end + 1;
    LineTokens out{tokens, ++number};
    switch (part) {
    case Part::header:
      // The match is exact: "/." with a blank after it leaves the header open.
      if (line == definitionSectionEnd) {
        out.add(0, line.size(), TokenKind::keyword);
        part = Part::betweenRules;
      }
      break;
    case Part::betweenRules: {
      const std::size_t first = line.find_first_not_of(' ');
      if (first == std::string_view::npos)
        break;
      if (line[first] == '#') {
        out.add(first, line.size() - first, TokenKind::comment);
        break;
      }
      // Tested before the pattern case, or the "/." would start a rule with the marker "/".
      if (line == definitionSectionEnd) {
        out.add(0, line.size(), TokenKind::keyword);
        part = Part::after;
        break;
      }
      out.pattern(line);
      marker = line[0];
      part = Part::inRule;
      break;
    }
    case Part::inRule:
      // In a "!" rule, "!end" gives a keyword of one character and a comment, while "/." is an
      // ordinary body line. Only a rule with the marker "/" can be ended by "/.", and the rules
      // end with it.
      if (!line.empty() && line[0] == marker) {
        // An end line "/." also ends the rules.
        out.add(0, line == definitionSectionEnd ? line.size() : 1, TokenKind::keyword);
        if (line != definitionSectionEnd)
          out.add(1, line.size() - 1, TokenKind::comment);
        part = line == definitionSectionEnd ? Part::after : Part::betweenRules;
        break;
      }
      out.body(line);
      break;
    case Part::after:
      break;
    }
  }
  return tokens;
}
