// SPDX-License-Identifier: MIT
#include "engine/engine.h"

namespace {

// Splits an operand text into tokens by a format of (kind, delimiter) pairs,
// used in turn and again from the first after the last.
struct TokenReader {
  std::string_view operands;  // the text being split
  std::string_view format;    // the pairs; an odd last character is ignored
  std::size_t position = 0;   // next unread character of operands
  std::size_t pair = 0;       // the pair the next token is read with

  std::size_t pairCount() const { return format.size() / 2; }

  // The next token, or false at the end of the operand text (or with no pairs).
  bool next(char& kind, std::string& token, bool& lastOfCycle) {
    if (pairCount() == 0 || position >= operands.size())
      return false;
    while (position < operands.size() && operands[position] == ' ')
      ++position;
    kind = format[pair * 2];
    const char delimiter = format[pair * 2 + 1];
    std::size_t end = operands.find(delimiter, position);
    if (end == std::string_view::npos)
      end = operands.size();
    token = std::string(operands.substr(position, end - position));
    position = end < operands.size() ? end + 1 : end;
    lastOfCycle = pair + 1 == pairCount();
    pair = lastOfCycle ? 0 : pair + 1;
    return true;
  }
};

// The format runs from after the opening quote to the next quote, or to the
// end of the text when it is never closed.
std::string_view formatAfter(std::string_view text, std::size_t openingQuote) {
  std::size_t closing = text.find('"', openingQuote + 1);
  if (closing == std::string_view::npos)
    closing = text.size();
  return text.substr(openingQuote + 1, closing - openingQuote - 1);
}

void writeFrameLines(const std::vector<Variable>& params, std::uint16_t total) {
  std::uint16_t offset = total;
  for (const Variable& param : params) {
    writeLine(state.codeFile, "%define ." + param.name + " bp+" +
                                  numberToText(static_cast<std::int16_t>(offset)));
    offset = static_cast<std::uint16_t>(offset - typeSize(param.type));
  }
  writeLine(state.codeFile,
            "%define .retSpc " + numberToText(static_cast<std::int16_t>(total)));
}

void pushArgument(const std::string& token) {
  const Variable& argument = findVariable(token);
  switch (typeSize(argument.type)) {
  case 1:
  case 8:
    writeLine(state.codeFile, "push byte " + token);
    return;
  case 2:
    writeLine(state.codeFile, "push word " + token);
    return;
  case 4:
    writeLine(state.codeFile, "push word " + token);
    writeLine(state.codeFile, "push ds");
    return;
  default:
    return;
  }
}

}  // namespace

// !v PARAMS "FORMAT": the parameters of the procedure declared last. Each
// parameter lies above those after it, so its offset from bp is its own size
// plus theirs.
void emitFrame(const std::string& line, const CaptureList& captures) {
  std::vector<Variable>& params = state.variableList.back().params;
  params.clear();
  std::string text = substitute(line, captures);
  std::size_t quote = text.size() > 2 ? text.find('"', 2) : std::string::npos;
  std::string_view view(text);
  std::string_view operands =
      quote == std::string::npos || quote <= 3 ? std::string_view() : view.substr(2, quote - 3);
  TokenReader reader{operands, quote == std::string::npos ? std::string_view()
                                                          : formatAfter(view, quote)};
  std::uint16_t total = 0;
  std::uint8_t cycleSize = 0;
  Variable param;
  char kind;
  std::string token;
  bool lastOfCycle;
  while (reader.next(kind, token, lastOfCycle)) {
    if (kind == 'n')
      param.name = token;
    if (kind == 't') {
      cycleSize = typeSize(token);
      param.type = token;
    }
    if (!lastOfCycle)
      continue;
    params.push_back(std::move(param));
    total = static_cast<std::uint16_t>(total + cycleSize);
    param = Variable{};
    cycleSize = 0;
  }
  writeFrameLines(params, total);
}

// !cN ARGS "FORMAT": pushes each named argument by the size of its type, in
// the order written; capture N names the procedure, which must be declared.
void emitCall(const std::string& line, const CaptureList& captures) {
  std::string text = substitute(line, captures);
  std::uint16_t number = text.size() > 1 ? textToNumber(std::string_view(text).substr(1, 1)) : 0;
  const Capture* procedure = captureNumber(captures, number);
  findVariable(procedure != nullptr ? procedure->value.view() : "");
  std::size_t closing = text.rfind('"');
  if (closing == std::string::npos || closing == 0)
    return;
  std::size_t opening = text.rfind('"', closing - 1);
  if (opening == std::string::npos || opening <= 2)
    return;
  std::string_view view(text);
  std::string_view operands = opening <= 4 ? std::string_view() : view.substr(3, opening - 4);
  TokenReader reader{operands, view.substr(opening + 1, closing - opening - 1)};
  char kind;
  std::string token;
  bool lastOfCycle;
  while (reader.next(kind, token, lastOfCycle))
    if (kind == 'n')
      pushArgument(token);
}
