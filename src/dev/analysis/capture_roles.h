// SPDX-License-Identifier: MIT
#pragma once
// What a rule's body does with each of its captures, read from the body
// lines as the engine reads them, for the classification of source tokens.

#include "definitions/definitions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A body line's form, as the body interpreter tells it: the class from the
// first non-blank character, and for directives and control commands the
// letter after it. The one reading of the forms for source tokens, snippets
// and definition tokens.
struct BodyLineForm {
  enum class Kind : std::uint8_t {
    nothing,    // blank, "#" or any other first character: does nothing
    emit,       // "+"
    typedEmit,  // "_"
    directive,  // "!" and a letter
    control,    // "&" and a letter
  };
  Kind kind = Kind::nothing;
  std::size_t at = 0;  // the class character's position
  char letter = 0;     // a directive's or control command's letter; 0 for none
};
BodyLineForm readBodyLineForm(std::string_view line);

// A "%" form of a substituted line: "%%", "%0", "%N" or "%Nd".
struct PercentForm {
  enum class Kind : std::uint8_t { percent, registerName, capture, size };
  Kind kind = Kind::capture;
  std::size_t at = 0;       // the "%"
  std::size_t length = 2;   // 3 for the size form
  std::size_t capture = 0;  // N; 0 for a character that names no capture
};
std::vector<PercentForm> percentForms(std::string_view line, std::size_t from);

// Uses of one capture, one bit each; a capture may have several.
namespace captureUse {
inline constexpr std::uint16_t declared = 1 << 0;        // the name of !a
inline constexpr std::uint16_t procedure = 1 << 1;       // that !a names the procedure a !v frames
inline constexpr std::uint16_t variable = 1 << 2;        // &gt %N: looked up as a variable
inline constexpr std::uint16_t function = 1 << 3;        // !cN: the procedure called
inline constexpr std::uint16_t string = 1 << 4;          // !i (a file), !s, or inside "..." of an emit line
inline constexpr std::uint16_t stringConstants = 1 << 5; // !" %N: its "..." parts are strings
inline constexpr std::uint16_t forwarded = 1 << 6;       // in an !E or !e text: refined by what runs it
inline constexpr std::uint16_t emitted = 1 << 7;         // written into the assembly as it stands
inline constexpr std::uint16_t parameters = 1 << 8;      // !v's parameters: each NAME is declared
inline constexpr std::uint16_t arguments = 1 << 9;       // !c's arguments: each NAME is looked up
inline constexpr std::uint16_t other = 1 << 10;          // any other use (a type, a condition)
}  // namespace captureUse

struct CaptureRoles {
  std::vector<std::uint16_t> uses;  // per capture, from index 1; index 0 unused
  bool doesNothing = false;         // no body line does anything: the statement is dropped
  // The format of the !v whose parameters are one capture alone ("n:t,"), and
  // that capture; 0 for none.
  std::size_t frameCapture = 0;
  std::string frameFormat;
};

// The number of captures the pattern opens.
std::size_t patternCaptureCount(const Rule& rule);
CaptureRoles captureRoles(const Rule& rule);

// The stretches of a frame's parameter text that its format names ("n"),
// as !v cuts them: (kind, delimiter) pairs in turn, blanks before each skipped.
std::vector<std::pair<std::size_t, std::size_t>> frameNames(std::string_view text,
                                                           std::string_view format);

// Whether the text is a number as zarvo reads one (numberFromText): blanks,
// an optional "+", "$" or "%", and digits of that base within 32 bits.
bool isNumberText(std::string_view text);
