// SPDX-License-Identifier: MIT
#pragma once
// The loop over source lines and statements, and rule bodies: the interpreter
// with its substitution, the control commands and the built-in directives.

#include "definitions/definitions.h"

#include <cstdint>
#include <string>
#include <string_view>

// ---- compile_source.cpp ----

// Compiles one source file into the streams; re-entered by the include directive.
void compileSource(std::string_view name);
// Cuts one source line into its statements at every ";".
std::vector<std::string> splitStatements(std::string_view line);
// The same as views into the line, into a block the caller keeps from line to line.
void splitStatementsInto(std::vector<std::string_view>& block, std::string_view line);
// Matches and runs each statement against the rules current when it starts.
void runStatements(const std::vector<std::string_view>& block);
// The same with a capture list the caller keeps from line to line.
void runStatements(const std::vector<std::string_view>& block, CaptureList& captures);
// Matches one statement against the rules (error 5 when none matches) and
// runs the body of the rule that takes it.
void runStatement(std::string_view statement, const RuleSet& rules, CaptureList& captures);

// ---- rule_body.cpp ----

// Runs the body lines of a matched rule with the statement's captures.
void runRuleBody(const Rule& rule, CaptureList& captures);
// Runs one body line, telling its form first.
void runBodyLine(const std::string& line, CaptureList& captures);
// Runs a body line of the given form.
void runBodyForm(BodyForm form, const std::string& line, CaptureList& captures);
// The line after its leading blanks and class character with every %-form
// replaced; cut to 254 characters.
std::string substitute(std::string_view line, const CaptureList& captures);
// The same into a buffer the caller keeps, so that emit lines need no allocation.
void substituteInto(std::string& result, std::string_view line, const CaptureList& captures);
// The same from the line's pieces, worked out when its definition was loaded.
void substitutePiecesInto(std::string& result, const std::vector<EmitPiece>& pieces,
                          const CaptureList& captures);
// Writes an emitted text to the stream of ruleMarker, cut to 255 characters.
void emitToMarkerStream(std::string_view text);
void includeDirective(const std::string& line, const CaptureList& captures);
// The capture a number names, or nullptr for 0 and numbers past the last.
inline const Capture* captureNumber(const CaptureList& captures, std::uint16_t number) {
  return number >= 1 && number < captures.size() ? &captures[number] : nullptr;
}
inline Capture* captureNumber(CaptureList& captures, std::uint16_t number) {
  return number >= 1 && number < captures.size() ? &captures[number] : nullptr;
}

// ---- control_commands.cpp ----

// A line of one of the control forms ("&").
void runControlCommand(BodyForm form, const std::string& line, CaptureList& captures);
// Whether label commands and derived captures act: not under a condition
// that does not hold.
bool labelCommandsAct();
// &gt %N: appends the size keyword of the type of the variable capture N names.
void appendTypeOfVariable(std::uint16_t number, CaptureList& captures);
// "$l7$": a reference to generated label 7.
std::string labelReference(std::uint16_t label);

// ---- variables.cpp ----

void addVariable(const std::string& line, const CaptureList& captures);
void declareType(const std::string& line, const CaptureList& captures);
void stripQuotes(const std::string& line, std::size_t bang, CaptureList& captures);
// The size of a type in bytes, 1 to 255; error 7 for an empty name, 6 for an unknown one.
std::uint8_t typeSize(std::string_view name);
// The first variable of that name; error 7 when there is none.
const Variable& findVariable(std::string_view name);
// typeSize of the type of the first variable of that name (error 7 when
// there is none), without reading the variable when its type is built in.
std::uint8_t variableTypeSize(std::string_view name);
bool isIdentChar(char c);
// "byte", "word", "dword" or "qword" for the sizes 1, 2, 4, 8; empty for others.
inline std::string_view sizeKeyword(std::uint8_t size) {
  switch (size) {
  case 1:
    return "byte";
  case 2:
    return "word";
  case 4:
    return "dword";
  case 8:
    return "qword";
  default:
    return "";
  }
}
// Appends a variable and indexes it unless an earlier one has the same name.
void appendVariable(std::string name, std::string type);

// ---- procedures.cpp ----

void emitFrame(const std::string& line, const CaptureList& captures);
void emitCall(const std::string& line, const CaptureList& captures);

// ---- strings_expressions.cpp ----

void stringConstantDirective(const std::string& line, CaptureList& captures);
void expressionDirective(const std::string& line, const CaptureList& captures);
void evaluateDirective(const std::string& line, const CaptureList& captures);
// The same for a line prepared at load time, with its substitution's pieces.
void evaluatePrepared(const std::string& line, const std::vector<EmitPiece>& pieces,
                      const CaptureList& captures);
// The statements an expression stands for, deepest groups first, each
// with 'a' or 'b' for the register it computes into.
struct GeneratedStatement {
  char letter;            // 'a' computes into ax, 'b' into bx
  std::string statement;  // the group's text without its outer blanks
};
std::vector<GeneratedStatement> expressionWorkList(std::string expression);
