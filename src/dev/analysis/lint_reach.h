// SPDX-License-Identifier: MIT
#pragma once
// lint's runs of the engine over the lines above a body line, on a state
// of their own.

#include "definitions/tool_interface.h"
#include "dev/analysis/compile_watch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The engine run on lint's own compiler state, for statements compiled as
// the first of a program (nothing declared before them): the caller's
// state, exit hook and run-time error observer are put back at its end. The
// engine follows other rules this body hands on to only so far, and never
// an include, which would read a file.
class EngineRun {
public:
  explicit EngineRun(const DefinitionView& rules);
  ~EngineRun();
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  enum class Outcome : std::uint8_t {
    reaches,  // the lines ran
    stops,    // one of them stopped the compile with `error`
    unknown,  // lint cannot tell: an include, or more work than it follows
  };
  enum class Lines : std::uint8_t {
    all,              // every line
    passOverIncludes, // the rule's own include lines do nothing
    ownOnly,          // its includes, "!e" and "!E" lines do nothing
  };
  // Runs the rule's body lines before `upTo` with the captures, which the
  // "&g" lines add to.
  Outcome runLines(const Rule& rule, CaptureList& captures, std::size_t upTo, Lines lines);
  // The line substituted as the engine makes it; none when that stops the
  // compile (the size form of a capture without a type).
  std::optional<std::string> substitution(std::string_view line, const CaptureList& captures);
  int error = 0;

private:
  CompilerState saved_;
  std::optional<HookScope> hooks_;
};

// What the body interpreter does with the body lines of a rule above one of
// them, for one statement the rule takes, as the first statement of a program.
struct BodyReach {
  enum class Outcome : std::uint8_t { reaches, stops, unknown } outcome = Outcome::unknown;
  int error = 0;          // stops: the compile error
  CaptureList captures;   // reaches: the captures at the line
  std::string generated;  // reaches: the line substituted, as the engine makes it
  bool substitutionStops = false;  // reaches: substituting the line itself stops (error 7)
};
BodyReach reachBodyLine(const DefinitionView& rules, const Rule& rule, std::string_view statement,
                        std::size_t line);
// Whether a line above `line` in the body can stop the compile or change the
// captures, so that reachBodyLine has anything to find.
bool linesAboveAct(const Rule& rule, std::size_t line);
