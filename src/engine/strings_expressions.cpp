// SPDX-License-Identifier: MIT
#include "engine/engine.h"

#include "diagnostics/diagnostics.h"

namespace {

std::string stringLabel(std::uint16_t number) { return "$s" + std::to_string(number) + "$"; }

// $s0$: db "TEXT", "$"
void placeStringConstant(std::string_view text, std::string& newValue) {
  // The same label goes into the data line, the variable and the new text, so the counter may move
  // on only after all three.
  std::string label = stringLabel(state.stringCounter);
  std::string dataLine = label + ": db \"";
  dataLine.append(text);
  dataLine += "\", \"$\"";
  writeLine(state.dataFile, dataLine);
  appendVariable(label, "dword");
  newValue += label;
  ++state.stringCounter;
}

std::string withoutOuterBlanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return std::string();
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The largest depth of the parentheses; error 10 unless every "(" is closed
// by a later ")".
std::size_t checkParentheses(std::string_view expression) {
  // The test inside the loop catches ")(", which ends at depth 0 all the same. "(a(b))" gives 2;
  // text without parentheses gives 0, and so an empty work list.
  long depth = 0;
  long deepest = 0;
  for (char c : expression) {
    if (c == '(')
      deepest = std::max(deepest, ++depth);
    else if (c == ')' && --depth < 0)
      reportError(CompileError::unbalancedParentheses);
  }
  if (depth != 0)
    reportError(CompileError::unbalancedParentheses);
  return static_cast<std::size_t>(deepest);
}

void runGeneratedStatements(const std::vector<GeneratedStatement>& work,
                            const RuleSet& rules) {
  for (const GeneratedStatement& generated : work) {
    // Set before each statement, since the one before may have used the other register.
    state.registerA = generated.letter == 'a' ? "ax" : "bx";
    CaptureList captures;
    runStatement(generated.statement, rules, captures);
  }
}

}  // namespace

// !" %N: moves each double-quoted string of capture N into the data stream
// under a label of its own and puts the label in its place.
void stringConstantDirective(const std::string& line, CaptureList& captures) {
  std::size_t bang = line.find_first_not_of(' ');
  if (bang + 3 >= line.size() || line[bang + 3] != '%')
    reportError(CompileError::stringWithoutPercent);
  Capture* capture =
      captureNumber(captures, textToNumber(std::string_view(line).substr(bang + 4)));
  if (capture == nullptr)
    return;
  const std::string_view value = capture->value;
  // Built apart, because `value` is a view of the capture and must stay unchanged while it is
  // searched. With the counter at 4, say "Hi", x becomes say $s4$, x.
  std::string newValue;
  std::size_t i = 0;
  while (i < value.size()) {
    std::size_t opening = value.find('"', i);
    if (opening == std::string::npos) {
      newValue.append(value, i, std::string::npos);
      break;
    }
    newValue.append(value, i, opening - i);
    std::size_t closing = value.find('"', opening + 1);
    if (closing == std::string::npos)
      reportError(CompileError::unterminatedString);
    placeStringConstant(std::string_view(value).substr(opening + 1, closing - opening - 1),
                        newValue);
    i = closing + 1;
  }
  capture->value = std::move(newValue);
}

// Groups are taken level by level from the deepest; each group taken is
// blanked, so an outer group keeps only what stands outside its inner ones.
std::vector<GeneratedStatement> expressionWorkList(std::string expression) {
  std::vector<GeneratedStatement> work;
  // For "((x) + (y))" level 2 yields a: x and b: y, and level 1 then yields a: +. Text outside all
  // parentheses is dropped.
  for (std::size_t level = checkParentheses(expression); level >= 1; --level) {
    char letter = 'a';
    std::size_t depth = 0;
    for (std::size_t i = 0; i < expression.size(); ++i) {
      if (expression[i] == ')') {
        --depth;
        continue;
      }
      if (expression[i] != '(' || ++depth != level)
        continue;
      // Deeper groups are blank by now, so the next ")" is the one that closes this group.
      std::size_t closing = expression.find(')', i + 1);
      work.push_back(
          {letter, withoutOuterBlanks(std::string_view(expression).substr(i + 1, closing - i - 1))});
      // As many blanks as characters removed, so the positions after the group stay valid.
      expression.replace(i, closing - i + 1, closing - i + 1, ' ');
      i = closing;
      // The jump passes over the ")" that would have lowered the depth.
      depth = level - 1;
      letter = 'b';
    }
  }
  return work;
}

// !e EXPRESSION
void expressionDirective(const std::string& line, const CaptureList& captures) {
  const RuleSet* rules = state.currentRules;
  std::string text = substitute(line, captures);
  std::vector<GeneratedStatement> work =
      expressionWorkList(text.size() > 2 ? text.substr(2) : std::string());
  runGeneratedStatements(work, *rules);
  // Statements outside an expression expect "ax" again, even when the last group used "bx".
  state.registerA = "ax";
}

// !E TEXT: an expression when TEXT starts with "(", otherwise one statement.
namespace {

// What one "!E" keeps while its statement runs: the text, which the
// statement's captures view, and those captures. One per body depth, kept for
// the next "!E" there, so that a run allocates none once they have grown; a
// statement's bodies run one depth deeper and use the next.
struct Evaluation {
  std::string text;
  CaptureList captures;
};
std::vector<std::unique_ptr<Evaluation>> evaluations;

void runEvaluated(const std::string& line, const std::string& text, const CaptureList& captures,
                  CaptureList& statementCaptures) {
  std::size_t start = text.size() > 2 ? text.find_first_not_of(' ', 2) : std::string::npos;
  if (start != std::string::npos && text[start] == '(') {
    expressionDirective(line, captures);
    return;
  }
  static const RuleSet noRules;
  const RuleSet* rules = state.currentRules != nullptr ? state.currentRules : &noRules;
  runStatement(start == std::string::npos ? std::string_view() : std::string_view(text).substr(start),
               *rules, statementCaptures);
}

}  // namespace

void evaluateDirective(const std::string& line, const CaptureList& captures) {
  std::string text = substitute(line, captures);
  CaptureList statementCaptures;
  runEvaluated(line, text, captures, statementCaptures);
}

void evaluatePrepared(const std::string& line, const std::vector<EmitPiece>& pieces,
                      const CaptureList& captures) {
  const std::size_t depth = state.bodyDepth;
  while (evaluations.size() <= depth)
    evaluations.push_back(std::make_unique<Evaluation>());
  Evaluation& evaluation = *evaluations[depth];
  substitutePiecesInto(evaluation.text, pieces, captures);
  runEvaluated(line, evaluation.text, captures, evaluation.captures);
}
