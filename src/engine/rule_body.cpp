// SPDX-License-Identifier: MIT
#include "engine/engine.h"

#include "definitions/body_forms.h"

#include <array>
#include <cerrno>

namespace {

constexpr std::size_t maxSubstitutedLength = 254;

// A body that runs another body, and so on, deeper than this is taken for a
// rule that runs itself without end.
constexpr std::uint16_t maxBodyDepth = 1000;

// Room for a substituted text as it is built: maxSubstitutedLength, and
// one more piece past it, which is cut off only at the end. Each piece is
// copied whole (up to a line text) while the text is shorter than its
// longest length, without working out the room left.
constexpr std::size_t substitutionRoom = maxSubstitutedLength + maxLineLength;

// Shared by every text built away from a stream; each is taken from it
// before the next is built, and building one runs nothing else.
char substitutionScratch[substitutionRoom];

// Every piece is still worked out after the text is full, so a size form
// past the cut raises its error all the same.
std::size_t assemblePieces(char* room, const std::vector<EmitPiece>& pieces,
                           const CaptureList& captures) {
  std::size_t length = 0;
  for (const EmitPiece& piece : pieces) {
    std::string_view text;
    switch (piece.kind) {
    case EmitPiece::Kind::text:
      text = piece.text;
      break;
    case EmitPiece::Kind::registerName:
      text = state.registerA;
      break;
    case EmitPiece::Kind::captureValue:
      if (const Capture* capture = captureNumber(captures, piece.capture))
        text = capture->value.view();
      break;
    case EmitPiece::Kind::captureSize: {
      const Capture* capture = captureNumber(captures, piece.capture);
      text = sizeKeyword(typeSize(capture != nullptr ? capture->name : ""));
      break;
    }
    }
    if (length < maxSubstitutedLength) {
      const std::size_t count = text.size() < maxLineLength ? text.size() : maxLineLength;
      copyCharacters(room + length, text.data(), count);
      length += count;
    }
  }
  return length < maxSubstitutedLength ? length : maxSubstitutedLength;
}

// An emit line's text built straight into the buffer of its stream, which
// takes it only once every piece is worked out.
void emitPieces(const std::vector<EmitPiece>& pieces, const CaptureList& captures) {
  TextFile* file = state.ruleMarker == '!'   ? &state.codeFile
                   : state.ruleMarker == '@' ? &state.dataFile
                                             : nullptr;
  if (char* room = file != nullptr ? lineSpace(*file, substitutionRoom) : nullptr) {
    endLine(*file, assemblePieces(room, pieces, captures));
    return;
  }
  std::size_t length = assemblePieces(substitutionScratch, pieces, captures);
  emitToMarkerStream({substitutionScratch, length});
}

bool isSizeKeyword(std::string_view text) {
  return text == "byte" || text == "word" || text == "dword" || text == "qword";
}

// _ %1 %2: every capture reference whose value is not a size keyword gets an
// underscore in front, so user type names cannot clash with the assembler's.
std::string markTypeNames(std::string_view line, const CaptureList& captures) {
  std::string work;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%' || i + 1 == line.size()) {
      work += line[i];
      continue;
    }
    if (line[i + 1] == '%') {
      work += "%%";
      ++i;
      continue;
    }
    const Capture* capture = captureNumber(captures, textToNumber(line.substr(i + 1, 1)));
    work += capture != nullptr && isSizeKeyword(capture->value.view()) ? "%" : "_%";
  }
  if (work.size() > maxSubstitutedLength)
    work.resize(maxSubstitutedLength);
  return work;
}

}  // namespace

void runRuleBody(const Rule& rule, CaptureList& captures) {
  if (state.bodyDepth >= maxBodyDepth || state.bodiesLeft == 0)
    reportRuntimeError("evaluate", rule.pattern, ELOOP);
  ++state.bodyDepth;
  --state.bodiesLeft;
  for (std::size_t i = 0; i < rule.body.size(); ++i) {
    // A line before this one may have run other rules and left their marker.
    state.ruleMarker = rule.pattern[0];
    const PreparedLine& line = rule.preparedBody[i];
    switch (line.form) {
    case BodyForm::emit:
      emitPieces(line.pieces, captures);
      break;
    case BodyForm::evaluate:
      if (state.observer != nullptr && state.observer->bodyLineStarts != nullptr)
        state.observer->bodyLineStarts(rule, i);
      evaluatePrepared(rule.body[i], line.pieces, captures);
      break;
    case BodyForm::appendTypeSize:
      if (line.operandRead) {
        if (labelCommandsAct())
          appendTypeOfVariable(line.capture, captures);
        break;
      }
      [[fallthrough]];
    default:
      if (state.observer != nullptr && state.observer->bodyLineStarts != nullptr)
        state.observer->bodyLineStarts(rule, i);
      runBodyForm(line.form, rule.body[i], captures);
      break;
    }
  }
  --state.bodyDepth;
}

void runBodyLine(const std::string& line, CaptureList& captures) {
  runBodyForm(classifyBodyLine(line), line, captures);
}

void runBodyForm(BodyForm form, const std::string& line, CaptureList& captures) {
  switch (form) {
  case BodyForm::emit:
    emitToMarkerStream(substitute(line, captures));
    return;
  case BodyForm::typedEmit:
    emitToMarkerStream(substitute(markTypeNames(line, captures), captures));
    return;
  case BodyForm::declareVariable:
    addVariable(line, captures);
    return;
  case BodyForm::declareType:
    declareType(line, captures);
    return;
  case BodyForm::stripQuotes:
    stripQuotes(line, firstNonBlank(line), captures);
    return;
  case BodyForm::include:
    includeDirective(line, captures);
    return;
  case BodyForm::stringConstants:
    stringConstantDirective(line, captures);
    return;
  case BodyForm::frame:
    emitFrame(line, captures);
    return;
  case BodyForm::call:
    emitCall(line, captures);
    return;
  case BodyForm::expression:
    expressionDirective(line, captures);
    return;
  case BodyForm::evaluate:
    evaluateDirective(line, captures);
    return;
  default:
    if (isControlForm(form))
      runControlCommand(form, line, captures);
    return;
  }
}

void emitToMarkerStream(std::string_view text) {
  if (state.ruleMarker == '!')
    writeLine(state.codeFile, text.substr(0, maxLineLength));
  else if (state.ruleMarker == '@')
    writeLine(state.dataFile, text.substr(0, maxLineLength));
  else if (state.observer != nullptr && state.observer->lineDiscarded != nullptr)
    state.observer->lineDiscarded(text.substr(0, maxLineLength));
}

std::string substitute(std::string_view line, const CaptureList& captures) {
  std::string result;
  substituteInto(result, line, captures);
  return result;
}

// %% a percent sign, %0 the register, %N capture N, %Nd the size keyword of
// capture N's type name.
void substitutePiecesInto(std::string& result, const std::vector<EmitPiece>& pieces,
                          const CaptureList& captures) {
  std::size_t length = assemblePieces(substitutionScratch, pieces, captures);
  result.assign(substitutionScratch, length);
}

void substituteInto(std::string& result, std::string_view line, const CaptureList& captures) {
  std::size_t length = assemblePieces(substitutionScratch, substitutionPieces(line), captures);
  result.assign(substitutionScratch, length);
}

// !i NAME: compiles the named file in place, with the definition of its extension.
void includeDirective(const std::string& line, const CaptureList& captures) {
  std::string text = substitute(line, captures);
  compileSource(text.size() < 3 ? std::string() : cutToLine(std::string_view(text).substr(2)));
}
