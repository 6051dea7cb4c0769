// SPDX-License-Identifier: MIT
#include "engine/engine.h"

#include "diagnostics/diagnostics.h"

namespace {

// The index of the first free entry; the open labels stand before it.
std::size_t labelStackTop() {
  std::size_t free = 0;
  while (free < labelStackSize && state.labelStack[free] != 0)
    ++free;
  return free;
}

char characterAfter(const std::string& line, std::size_t position) {
  return position < line.size() ? line[position] : '\0';
}

// &u: opens a new label. The last entry must stay 0 to end the stack.
void pushLabel() {
  std::size_t free = labelStackTop();
  if (free >= labelStackSize - 1)
    return;
  state.labelStack[free] = state.labelCounter;
  // 0 marks the end of labelStack, so the counter skips it when it wraps.
  if (++state.labelCounter == 0)
    state.labelCounter = 1;
}

// &o: places the innermost open label.
void popLabel() {
  std::size_t free = labelStackTop();
  if (free == 0)
    return;
  writeLine(state.codeFile, labelReference(state.labelStack[free - 1]) + ":");
  state.labelStack[free - 1] = 0;
}

// &+ TEXT: an emit line that writes only while the condition holds.
void emitWhenConditionHolds(const std::string& line, const CaptureList& captures) {
  if (state.conditionState != 1)
    return;
  std::string text = substitute(line, captures);
  emitToMarkerStream(std::string_view(text).substr(1));
}

}  // namespace

void appendTypeOfVariable(std::uint16_t number, CaptureList& captures) {
  const Capture* capture = captureNumber(captures, number);
  std::string_view keyword =
      sizeKeyword(variableTypeSize(capture != nullptr ? capture->value.view() : ""));
  // The keywords are literals of the program: they outlive every capture.
  captures.emplace_back().value.refer(keyword);
}

std::string labelReference(std::uint16_t label) { return "$l" + std::to_string(label) + "$"; }

bool labelCommandsAct() { return state.conditionState != -1; }

void runControlCommand(const std::string& line, std::size_t ampersand, CaptureList& captures) {
  const bool labelsAct = labelCommandsAct();
  switch (characterAfter(line, ampersand + 1)) {
  case '+':
    emitWhenConditionHolds(line, captures);
    return;
  case 'e':
    state.conditionState = 0;
    return;
  case 'l':
    state.conditionState = static_cast<std::int16_t>(-state.conditionState);
    return;
  case 'i':
    setCondition(line, ampersand, captures);
    return;
  case 'u':
    if (labelsAct)
      pushLabel();
    return;
  case 'o':
    if (labelsAct)
      popLabel();
    return;
  case 'g':
    if (labelsAct)
      appendDerivedCapture(line, ampersand, captures);
    return;
  default:
    return;
  }
}

// &ij holds when every opened label has been placed; &in TEXT when TEXT is
// empty or blank after substitution.
void setCondition(const std::string& line, std::size_t ampersand, const CaptureList& captures) {
  switch (characterAfter(line, ampersand + 2)) {
  case 'j':
    state.conditionState = labelStackTop() == 0 ? 1 : -1;
    return;
  case 'n': {
    std::string text = substitute(line, captures);
    bool blank = text.find_first_not_of(' ', 2) == std::string::npos;
    state.conditionState = blank ? 1 : -1;
    return;
  }
  default:
    return;
  }
}

// &gj appends a reference to the innermost open label, typed "word";
// &gt %N appends the size keyword of a variable's type.
void appendDerivedCapture(const std::string& line, std::size_t ampersand, CaptureList& captures) {
  switch (characterAfter(line, ampersand + 2)) {
  case 'j': {
    std::size_t free = labelStackTop();
    if (free == 0)
      return;
    captures.push_back(Capture{"word", labelReference(state.labelStack[free - 1])});
    return;
  }
  case 't': {
    std::size_t percent = line.find('%', ampersand);
    if (percent == std::string::npos)
      reportError(CompileError::malformedOperand);
    appendTypeOfVariable(typeCaptureNumber(std::string_view(line).substr(percent + 1)), captures);
    return;
  }
  default:
    return;
  }
}
