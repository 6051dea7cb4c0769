// SPDX-License-Identifier: MIT
#include "dev/analysis/lint_reach.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/compile_watch.h"
#include "dev/analysis/trace.h"
#include "engine/engine.h"
#include "platform/platform.h"

namespace {

// The engine ends a compile through the exit hook; lint takes the end back.
struct RunEnded {};
// A line lint does not run: an include reads a file lint must not open.
struct NotFollowed {};

int compileError = 0;
bool runtimeError = false;

// Bodies that run further rules are followed this far: far enough for the
// helper chains of real languages, short of the engine's own limits (1000
// deep, 100 000 bodies), so a definition that loops costs lint little.
constexpr std::uint16_t followedDepth = 24;
constexpr std::uint64_t followedBodies = 300;
constexpr std::uint16_t engineDepthLimit = 1000;

bool isInclude(std::string_view line) { return classifyBodyLine(line) == BodyForm::include; }

// Told only of what lint follows: every other member is left out.
constexpr RunObserver followingObserver = {
    .bodyLineStarts =
        [](const Rule& rule, std::size_t index) {
          if (isInclude(rule.body[index]))
            throw NotFollowed{};
        },
    .compileError = [](int number, const std::string*) { compileError = number; },
};

CoreHooks reachHooks() {
  CoreHooks hooks;
  hooks.observer = &followingObserver;
  hooks.exit = [](int) { throw RunEnded{}; };
  hooks.runtimeError = [](std::string_view, std::string_view, int) { runtimeError = true; };
  return hooks;
}

}  // namespace

EngineRun::EngineRun(const DefinitionView& rules) : saved_(std::move(state)) {
  state = CompilerState{};
  beginDiscardedRun();
  state.currentRules = rules.forEngine();
  state.bodiesLeft = followedBodies;
  state.bodyDepth = engineDepthLimit - followedDepth;
  hooks_.emplace(reachHooks());
}

// The hooks are put back on lint's state before the caller's state is.
EngineRun::~EngineRun() {
  hooks_.reset();
  state = std::move(saved_);
}

EngineRun::Outcome EngineRun::runLines(const Rule& rule, CaptureList& captures, std::size_t upTo,
                                       Lines lines) {
  Rule run = rule;
  run.body.resize(std::min(upTo, rule.body.size()));
  run.preparedBody.resize(run.body.size());
  for (std::size_t i = 0; i < run.body.size(); ++i) {
    const BodyForm form = classifyBodyLine(run.body[i]);
    const bool include = form == BodyForm::include;
    const bool handsOn = form == BodyForm::evaluate || form == BodyForm::expression;
    if ((include && lines != Lines::all) || (handsOn && lines == Lines::ownOnly)) {
      run.body[i].clear();
      run.preparedBody[i] = prepareBodyLine(run.body[i]);
    }
  }
  compileError = 0;
  runtimeError = false;
  try {
    state.ruleMarker = rule.pattern[0];
    runRuleBody(run, captures);
    return Outcome::reaches;
  } catch (const RunEnded&) {
    if (runtimeError || compileError == 0)
      return Outcome::unknown;
    error = compileError;
    return Outcome::stops;
  } catch (const NotFollowed&) {
    return Outcome::unknown;
  }
}

std::optional<std::string> EngineRun::substitution(std::string_view line,
                                                   const CaptureList& captures) {
  try {
    return substitute(line, captures);
  } catch (const RunEnded&) {
    return std::nullopt;
  }
}

bool linesAboveAct(const Rule& rule, std::size_t line) {
  for (std::size_t i = 0; i < line && i < rule.body.size(); ++i) {
    const std::string& text = rule.body[i];
    const std::size_t first = firstNonBlank(text);
    if (first == text.size() || text[first] == '#')
      continue;
    if (text[first] != '+')
      return true;
    // An emit line stops only at the size form of a capture: "%Nd".
    for (std::size_t p = text.find('%', first); p != std::string::npos && p + 2 < text.size();
         p = text.find('%', p + 2))
      if (text[p + 1] >= '0' && text[p + 1] <= '9' && text[p + 2] == 'd')
        return true;
  }
  return false;
}

BodyReach reachBodyLine(const DefinitionView& rules, const Rule& rule, std::string_view statement,
                        std::size_t line) {
  BodyReach reach;
  CaptureList captures;
  if (!matchRule(statement, rule, captures))
    return reach;
  EngineRun run(rules);
  switch (run.runLines(rule, captures, line, EngineRun::Lines::all)) {
  case EngineRun::Outcome::reaches:
    reach.outcome = BodyReach::Outcome::reaches;
    reach.captures = captures;
    if (std::optional<std::string> text = run.substitution(rule.body[line], captures))
      reach.generated = std::move(*text);
    else
      reach.substitutionStops = true;
    break;
  case EngineRun::Outcome::stops:
    reach.outcome = BodyReach::Outcome::stops;
    reach.error = run.error;
    break;
  case EngineRun::Outcome::unknown:
    break;
  }
  return reach;
}
