// SPDX-License-Identifier: MIT
#pragma once
// The forms a rule's body line takes. A loaded line keeps its form, so the
// engine tells it once; the table that tells them, with what each form takes
// and its help, is in src/definitions/body_forms.h.

#include <cstdint>

// In the order of the table (src/definitions/body_forms.cpp), which is the
// order completion offers them in.
enum class BodyForm : std::uint8_t {
  declareVariable,   // "!a NAME TYPE"
  declareType,       // "!d NAME TYPE"
  stripQuotes,       // "!s %N"
  include,           // "!i %N"
  stringConstants,   // "!\" %N"
  frame,             // "!v %N \"FORMAT\""
  call,              // "!cP %N \"FORMAT\""
  expression,        // "!e %N"
  evaluate,          // "!E %N"
  appendLabel,       // "&gj"
  appendTypeSize,    // "&gt %N"
  conditionNoLabel,  // "&ij"
  conditionBlank,    // "&in %N"
  openLabel,         // "&u"
  placeLabel,        // "&o"
  flipCondition,     // "&l"
  conditionalEmit,   // "&+ TEXT"
  endCondition,      // "&e"
  emit,              // "+ TEXT"
  typedEmit,         // "_ TEXT"
  comment,           // "#": does nothing
  blank,             // nothing but blanks
  noClass,           // begins with none of + _ ! & #: does nothing
  unknownDirective,  // "!" and a letter of no directive: does nothing
  unknownControl,    // "&" and letters of no control command: does nothing
};
