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

// &in TEXT holds when TEXT is empty or blank after substitution.
void setConditionOnBlank(const std::string& line, const CaptureList& captures) {
  std::string text = substitute(line, captures);
  bool blank = text.find_first_not_of(' ', 2) == std::string::npos;
  state.conditionState = blank ? 1 : -1;
}

// &gj appends a reference to the innermost open label, typed "word".
void appendLabelCapture(CaptureList& captures) {
  std::size_t free = labelStackTop();
  if (free == 0)
    return;
  captures.push_back(Capture{"word", labelReference(state.labelStack[free - 1])});
}

// &gt %N read as written: without its "%" the operand is malformed.
void appendTypeCapture(const std::string& line, CaptureList& captures) {
  std::size_t percent = line.find('%');
  if (percent == std::string::npos)
    reportError(CompileError::malformedOperand);
  appendTypeOfVariable(typeCaptureNumber(std::string_view(line).substr(percent + 1)), captures);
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

void runControlCommand(BodyForm form, const std::string& line, CaptureList& captures) {
  const bool labelsAct = labelCommandsAct();
  switch (form) {
  case BodyForm::conditionalEmit:
    emitWhenConditionHolds(line, captures);
    return;
  case BodyForm::endCondition:
    state.conditionState = 0;
    return;
  case BodyForm::flipCondition:
    state.conditionState = static_cast<std::int16_t>(-state.conditionState);
    return;
  // &ij holds when every opened label has been placed.
  case BodyForm::conditionNoLabel:
    state.conditionState = labelStackTop() == 0 ? 1 : -1;
    return;
  case BodyForm::conditionBlank:
    setConditionOnBlank(line, captures);
    return;
  case BodyForm::openLabel:
    if (labelsAct)
      pushLabel();
    return;
  case BodyForm::placeLabel:
    if (labelsAct)
      popLabel();
    return;
  case BodyForm::appendLabel:
    if (labelsAct)
      appendLabelCapture(captures);
    return;
  case BodyForm::appendTypeSize:
    if (labelsAct)
      appendTypeCapture(line, captures);
    return;
  default:
    return;
  }
}
