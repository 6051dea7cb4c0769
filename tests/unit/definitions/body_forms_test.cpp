// SPDX-License-Identifier: MIT
#include "definitions/body_forms.h"

#include <gtest/gtest.h>

#include <string>

// The engine reads only the letters a form is written with: what follows
// them, and a line that only begins like a form, is no other form.
TEST(BodyForms, ALineIsToldByTheLettersAfterItsBlanks) {
  const struct {
    std::string line;
    BodyForm form;
  } cases[] = {
      {"", BodyForm::blank},
      {"    ", BodyForm::blank},
      {"+", BodyForm::emit},
      {"   + mov ax, %1", BodyForm::emit},
      {"_%1 dw 0", BodyForm::typedEmit},
      {"# a note", BodyForm::comment},
      {"  #", BodyForm::comment},
      // only blanks come before the class character
      {"\t+ mov ax, 1", BodyForm::noClass},
      {"mov ax, 1", BodyForm::noClass},
      {"!a %1 %2", BodyForm::declareVariable},
      {"!d %1 %2", BodyForm::declareType},
      {"!s %1", BodyForm::stripQuotes},
      {"!i %1", BodyForm::include},
      {"!\" %1", BodyForm::stringConstants},
      {"!v %2 \"n:t,\"", BodyForm::frame},
      {"!c1 %2 \"n,\"", BodyForm::call},
      {"!e %2", BodyForm::expression},
      {"!E %2", BodyForm::evaluate},
      {"!", BodyForm::unknownDirective},
      {"!x %1", BodyForm::unknownDirective},
      {"! a", BodyForm::unknownDirective},
      {"&gj", BodyForm::appendLabel},
      {"&gt %1", BodyForm::appendTypeSize},
      {"&gt", BodyForm::appendTypeSize},
      {"&ij", BodyForm::conditionNoLabel},
      {"&in %2", BodyForm::conditionBlank},
      {"&u", BodyForm::openLabel},
      {"&o", BodyForm::placeLabel},
      {"&l", BodyForm::flipCondition},
      {"&+ mov ax, 1", BodyForm::conditionalEmit},
      {"&e", BodyForm::endCondition},
      {"&else", BodyForm::endCondition},
      {"&", BodyForm::unknownControl},
      {"&i", BodyForm::unknownControl},
      {"&ix", BodyForm::unknownControl},
      {"&g", BodyForm::unknownControl},
      {"&gx", BodyForm::unknownControl},
      {"&x", BodyForm::unknownControl},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(static_cast<int>(c.form), static_cast<int>(classifyBodyLine(c.line)));
  }
}

// The classification takes the first form a line begins with, so no form
// may begin another; each form is found again from its own letters, and
// says what it does.
TEST(BodyForms, EveryWrittenFormIsToldApartAndHelped) {
  for (const BodyFormEntry& entry : bodyFormTable()) {
    SCOPED_TRACE(std::string(entry.written));
    EXPECT_EQ(&entry, &bodyFormEntry(entry.form));
    EXPECT_EQ(entry.form == BodyForm::blank, entry.help.empty());
    if (entry.written.empty())
      continue;
    EXPECT_EQ(static_cast<int>(entry.form), static_cast<int>(classifyBodyLine(entry.written)));
    EXPECT_EQ(entry.written[0] == '!', isDirectiveForm(entry.form));
    EXPECT_EQ(entry.written[0] == '&', isControlForm(entry.form));
    // Completion offers exactly the directives and control commands.
    EXPECT_EQ(isDirectiveForm(entry.form) || isControlForm(entry.form), !entry.insert.empty());
    for (const BodyFormEntry& other : bodyFormTable()) {
      if (&other == &entry || other.written.empty())
        continue;
      EXPECT_FALSE(other.written.starts_with(entry.written)) << other.written;
    }
  }
}
