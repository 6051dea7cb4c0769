// SPDX-License-Identifier: MIT
// Input: a whole definition file, loaded with the trace on.
#include "definitions/definitions.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enterScratchDirectory();
  resetCompiler();
  writeScratchFile("f.def", std::string_view(reinterpret_cast<const char*>(data), size));
  state.verboseMode = 1;
  try {
    std::unique_ptr<RuleSet> rules = loadDefinition("f.def");
    for (const Rule& rule : rules->rules)
      if (rule.pattern.empty() || rule.pattern.size() > maxLineLength)
        std::abort();
  } catch (const RunEnded&) {
  }
  return 0;
}
