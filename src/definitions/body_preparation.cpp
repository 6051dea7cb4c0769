// SPDX-License-Identifier: MIT
#include "definitions/definitions.h"

#include "definitions/body_forms.h"

std::size_t firstNonBlank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ')
    ++i;
  return i;
}

std::uint16_t typeCaptureNumber(std::string_view number) {
  // Nearly always one digit, whose number is plain to read.
  return number.size() == 1 && number[0] >= '0' && number[0] <= '9'
             ? static_cast<std::uint16_t>(number[0] - '0')
             : textToNumber(number);
}

// The substitution of a line worked out once: literal text, "%0", "%N" and
// "%Nd" pieces of the text after the leading blanks and the class character;
// "%%" is literal text and a "%" that ends the line is nothing.
std::vector<EmitPiece> substitutionPieces(std::string_view line) {
  std::vector<EmitPiece> pieces;
  std::size_t i = firstNonBlank(line);
  if (i < line.size())
    ++i;
  auto appendText = [&](std::string_view text) {
    if (pieces.empty() || pieces.back().kind != EmitPiece::Kind::text)
      pieces.emplace_back();
    pieces.back().text.append(text);
  };
  while (i < line.size()) {
    std::size_t percent = line.find('%', i);
    if (percent == std::string_view::npos) {
      appendText(line.substr(i));
      break;
    }
    appendText(line.substr(i, percent - i));
    i = percent + 1;
    if (i == line.size())
      break;
    const char c = line[i++];
    if (c == '%') {
      appendText("%");
      continue;
    }
    EmitPiece piece;
    if (c == '0') {
      piece.kind = EmitPiece::Kind::registerName;
    } else {
      // Only one character names the capture: textToNumber of it is its digit.
      piece.capture = c >= '0' && c <= '9' ? static_cast<std::uint16_t>(c - '0') : 0;
      piece.kind = EmitPiece::Kind::captureValue;
      if (i < line.size() && line[i] == 'd') {
        piece.kind = EmitPiece::Kind::captureSize;
        ++i;
      }
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

PreparedLine prepareBodyLine(std::string_view line) {
  PreparedLine prepared;
  prepared.form = classifyBodyLine(line);
  // "!E TEXT" substitutes its whole line, as an emit line does.
  if (prepared.form == BodyForm::emit || prepared.form == BodyForm::evaluate) {
    prepared.pieces = substitutionPieces(line);
    return prepared;
  }
  // "&gt" reads the capture number after the first "%"; without one it is an
  // error, which the line raises when it runs as written.
  const std::size_t percent = line.find('%');
  if (prepared.form == BodyForm::appendTypeSize && percent != std::string_view::npos) {
    prepared.operandRead = true;
    prepared.capture = typeCaptureNumber(line.substr(percent + 1));
  }
  return prepared;
}

void prepareRule(Rule& rule) {
  rule.preparedPattern = preparePattern(rule.pattern);
  rule.preparedBody.clear();
  for (const std::string& line : rule.body)
    rule.preparedBody.push_back(prepareBodyLine(line));
}

