// SPDX-License-Identifier: MIT
// Input: a whole definition file, through every check of zarvo-dev lint.
#include "dev/analysis/lint.h"

#include "fuzz_harness.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enterScratchDirectory();
  resetCompiler();
  const std::string_view definition(reinterpret_cast<const char*>(data), size);
  writeScratchFile("f.def", definition);
  try {
    const std::optional<std::vector<LintFinding>> findings = lintDefinition("f.def");
    if (!findings)
      std::abort();
    // Every finding names a line of the file (or the line after its last,
    // where a section that nothing closes ends), in order, with its text.
    const auto lines = static_cast<std::uint32_t>(std::count(definition.begin(), definition.end(), '\n') +
                                                  std::count(definition.begin(), definition.end(), '\r') + 1);
    std::uint32_t previous = 0;
    for (const LintFinding& finding : *findings) {
      if (finding.line == 0 || finding.line > lines || finding.line < previous ||
          finding.text.empty() || lintClassName(finding.kind).empty())
        std::abort();
      previous = finding.line;
    }
  } catch (const RunEnded&) {
  }
  return 0;
}
