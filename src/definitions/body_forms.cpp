// SPDX-License-Identifier: MIT
#include "definitions/body_forms.h"

#include "definitions/definitions.h"

#include <array>
#include <cstddef>

namespace {

using enum BodyForm;
using enum FormOperands;

// Holds one row per body-line form and answers lookups on it, so that telling a line's form,
// describing it and grouping it all rest on the same data. A line's text goes through
// classifyBodyLine to a BodyForm, and that value then serves as the index of its row. The row
// order therefore carries meaning: lookup by form and the two range tests at the end depend on it,
// and a compile-time check ties it to the enumeration. The rows are constants, so nothing here
// changes at run time.
constexpr std::array<BodyFormEntry, 25> table = {{
    // form, written, operands, takes, emits, appends, sets, ends, runs rules, insert, help
    {declareVariable, "!a", "NAME TYPE", substituted, false, false, false, false, false, "a %1 %2",
     "`!a NAME TYPE`: declares variable NAME of type TYPE (`_word` means `word`)."},
    {declareType, "!d", "NAME TYPE", substituted, false, false, false, false, false, "d %1 %2",
     "`!d NAME TYPE`: declares type NAME as another name for TYPE."},
    {stripQuotes, "!s", "%N", captureNumber, false, false, false, false, false, "s %1",
     "`!s %N`: removes the double quotes from capture N (`\"lib.peb\"` becomes `lib.peb`)."},
    {include, "!i", "%N", substituted, false, false, false, false, true, "i %1",
     "`!i %N`: compiles the file that capture N names in place, with its own definition."},
    {stringConstants, "!\"", "%N", quotedNumber, false, false, false, false, false, "\" %1",
     "`!\" %N`: moves every `\"string\"` of capture N to the data stream as `$sN$: db \"string\", "
     "\"$\"`,\ndeclares `$sN$` as a `dword` variable and puts the label in the capture."},
    {frame, "!v", "%N \"FORMAT\"", substituted, false, false, false, false, false, "v %2 \"n:t,\"",
     "`!v %N \"FORMAT\"`: the procedure frame of the variable declared last: a `%define .NAME bp+N` "
     "line per parameter\nand `%define .retSpc N`."},
    {call, "!c", "P %N \"FORMAT\"", callCapture, false, false, false, false, false, "c1 %2 \"n,\"",
     "`!cP %N \"FORMAT\"`: a call of the procedure that capture P names: pushes each argument by "
     "its size."},
    {expression, "!e", "%N", substituted, false, false, false, false, true, "e %2",
     "`!e %N`: an expression: each parenthesised group becomes a statement matched against the "
     "rules,\ninnermost first, with `%0` standing for `ax` or `bx`."},
    {evaluate, "!E", "%N", substituted, false, false, false, false, true, "E %2",
     "`!E %N`: like `!e` when the text starts with `(`; otherwise runs the text as one statement."},
    {appendLabel, "&gj", "", none, false, true, false, false, false, "gj",
     "`&gj`: appends the innermost open label as a capture (its size form is `word`)."},
    {appendTypeSize, "&gt", "%N", captureNumber, false, true, false, false, false, "gt %1",
     "`&gt %N`: appends the size keyword of the type of the variable capture N names."},
    {conditionNoLabel, "&ij", "", none, false, false, true, false, false, "ij",
     "`&ij`: the condition holds when no label is open."},
    {conditionBlank, "&in", "%N", substituted, false, false, true, false, false, "in %2",
     "`&in %N`: the condition holds when capture N is empty or blank."},
    {openLabel, "&u", "", none, false, false, false, false, false, "u",
     "`&u`: opens a new generated label (`$l1$`, `$l2$`, ...) on the label stack."},
    {placeLabel, "&o", "", none, false, false, false, false, false, "o",
     "`&o`: places the innermost open label (`$l1$:`) in the code stream and closes it."},
    {flipCondition, "&l", "", none, false, false, false, false, false, "l",
     "`&l`: turns the condition round."},
    {conditionalEmit, "&+", "TEXT", text, true, false, false, false, false, "+ ",
     "`&+ TEXT`: an emit line that writes only while the condition holds."},
    {endCondition, "&e", "", none, false, false, false, true, false, "e", "`&e`: ends the condition."},
    {emit, "+", "TEXT", text, true, false, false, false, false, "",
     "`+TEXT`: writes TEXT after substituting `%1`..`%9` (captures), `%0` (the register),\n"
     "`%Nd` (the size keyword of capture N's type) and `%%`; to the code stream in a `!` rule, "
     "the data stream in an `@` rule."},
    {typedEmit, "_", "TEXT", text, true, false, false, false, false, "",
     "`_TEXT`: like `+`, but puts `_` before every capture that is not a size keyword."},
    {comment, "#", "TEXT", none, false, false, false, false, false, "",
     "A comment: the line does nothing."},
    {blank, "", "", none, false, false, false, false, false, "", ""},
    {noClass, "", "", none, false, false, false, false, false, "",
     "A line of no class (it begins with none of `+ _ ! &`): the line does nothing."},
    {unknownDirective, "", "", none, false, false, false, false, false, "",
     "An unknown directive: the line does nothing."},
    {unknownControl, "", "", none, false, false, false, false, false, "",
     "An unknown control command: the line does nothing."},
}};

// Compares each row's form with its position. If the array size is raised without adding a row,
// the last element is value-initialised, its form is 0 rather than its index, and the check fails
// too.
constexpr bool indexedByForm() {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<std::size_t>(table[i].form) != i)
      return false;
  return true;
}
// Without this, a row inserted or moved out of step would make bodyFormEntry return another form's
// row with no sign of it.
static_assert(indexedByForm(), "the table lists the forms in the order of BodyForm");

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run and callers see
// the rows in BodyForm order.
std::span<const BodyFormEntry> bodyFormTable() { return table; }

// The index is not checked at run time, so the form must be one that has a row.
const BodyFormEntry& bodyFormEntry(BodyForm form) { return table[static_cast<std::size_t>(form)]; }

// No written form begins another, so the first that the line begins with is
// its form. Most lines are emit lines: their class character alone tells them.
BodyForm classifyBodyLine(std::string_view line) {
  // Only spaces are skipped. A line that begins with a tab keeps it as its first character and
  // ends up as noClass.
  const std::size_t first = firstNonBlank(line);
  // An empty or all-space line must leave here, since text[0] below needs at least one character.
  if (first == line.size())
    return BodyForm::blank;
  const std::string_view text = line.substr(first);
  if (text[0] == '+')
    return BodyForm::emit;
  // Rows with an empty written text are skipped, because starts_with would accept them for any
  // line. Letter case counts: "!e" and "!E" are different forms. For "  &gt %1" the text is "&gt
  // %1"; the "&gj" row fails at its third character and the "&gt" row matches.
  for (const BodyFormEntry& entry : table)
    if (!entry.written.empty() && entry.written[0] == text[0] && text.starts_with(entry.written))
      return entry.form;
  // Reached when no row fits: "&g" alone gives unknownControl, "!z" gives unknownDirective and
  // "mov" gives noClass.
  return text[0] == '!' ? BodyForm::unknownDirective
         : text[0] == '&' ? BodyForm::unknownControl
                          : BodyForm::noClass;
}

bool isDirectiveForm(BodyForm form) {
  // The range takes in every row from "!a" to "!E", so a new directive belongs between those two.
  // unknownDirective sits near the table's end, outside the range, and needs its own test.
  return form == BodyForm::unknownDirective ||
         (form >= BodyForm::declareVariable && form <= BodyForm::evaluate);
}

bool isControlForm(BodyForm form) {
  // The range runs from "&gj" to "&e" and includes "&+", which counts as a control form although
  // it also emits.
  return form == BodyForm::unknownControl ||
         (form >= BodyForm::appendLabel && form <= BodyForm::endCondition);
}
