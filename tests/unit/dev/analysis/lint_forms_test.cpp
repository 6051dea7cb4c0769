// SPDX-License-Identifier: MIT
#include "definitions/tool_interface.h"
#include "dev/analysis/lint.h"
#include "dev/analysis/lint_generated.h"

#include "../../scratch_directory.h"
#include "definitions/body_forms.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A line of the form that names capture 9, which no rule below has.
std::string lineNamingCapture9(const BodyFormEntry& form) {
  switch (form.form) {
  case BodyForm::call:
    return "!c9 %9 \"n,\"";
  case BodyForm::comment:
    return "# %9";
  default:
    return std::string(form.written) + " %9";
  }
}

bool has(const std::vector<LintFinding>& findings, LintClass kind) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const LintFinding& finding) { return finding.kind == kind; });
}

}  // namespace

class LintForms : public InScratchDirectory {};

// Lint knows every form the engine runs, from the same table: none is taken
// for a mistaken line, and exactly those that read captures are checked for
// a capture the rule does not make.
TEST_F(LintForms, EveryFormOfTheTableIsKnownAndItsCapturesChecked) {
  for (const BodyFormEntry& form : bodyFormTable()) {
    if (form.written.empty())
      continue;
    const std::string line = lineNamingCapture9(form);
    SCOPED_TRACE(line);
    writeFile("t.def", "/.\n!x\n" + line + "\n&e\n!\n!(%s)\n+ x\n!\n/.\n");
    const std::vector<LintFinding> findings = *lintDefinition("t.def");
    EXPECT_FALSE(has(findings, LintClass::unknownDirective));
    EXPECT_FALSE(has(findings, LintClass::unknownControl));
    EXPECT_FALSE(has(findings, LintClass::noClass));
    EXPECT_EQ(form.takes != FormOperands::none, has(findings, LintClass::captureNumber));
  }
}

// lint substitutes a directive line through the pieces the engine cuts it
// into, so both give the same text wherever lint knows the captures' types.
TEST_F(LintForms, SubstitutesAsTheEngineDoes) {
  CaptureList captures = {Capture{}, Capture{"", "count"}, Capture{"word", "$l1$"},
                          Capture{"", std::string(300, 'v')}};
  state.registerA = "ax";
  const std::string lines[] = {"!E print %1",  "  !e (%1+%2)", "!E %% %0 %0d", "!E a%",
                               "!E [%9] [%a]", "!E %2d %2",     "!E %3",        "!",
                               "!E %1%1%%%1"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(std::optional(substitute(line, captures)), substituted(line, captures));
  }
  // A size form lint cannot know stops where the engine may stop the compile.
  EXPECT_EQ(std::nullopt, substituted("!E %1d", captures));
  EXPECT_EQ(std::nullopt, substituted("!E %ad", captures));
}
