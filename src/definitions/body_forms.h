// SPDX-License-Identifier: MIT
#pragma once
// The one table of body-line forms: how each is written, what it takes and a
// line of help. The engine's dispatch, lint, the language server and the
// generated highlighting of the playground and Vim read it.

#include "state/body_form.h"

#include <span>
#include <string_view>

// What the text after a form's letters holds, for the checks that read it.
enum class FormOperands : std::uint8_t {
  none,           // nothing after the letters is read
  text,           // written out after substitution: %-forms and capture references
  substituted,    // substituted before it is read: capture references
  captureNumber,  // "%N" after the line's first "%", N ending the line
  quotedNumber,   // "%N" in the fourth place, N ending the line, never substituted
  callCapture,    // the capture named by the character after the letter, then substituted
};

struct BodyFormEntry {
  BodyForm form;
  std::string_view written;   // what it begins with after the blanks; empty: told otherwise
  std::string_view operands;  // what follows, as the guide writes it
  FormOperands takes;
  bool emits;           // writes a line to the rule's stream
  bool appendsCapture;  // adds a capture after the pattern's
  bool setsCondition;
  bool endsCondition;
  bool runsRules;       // compiles other statements, whose rules may change the state
  std::string_view insert;  // what completion puts after the class character; empty: not offered
  std::string_view help;    // one or two lines of Markdown
};

// Every form, indexed by BodyForm.
std::span<const BodyFormEntry> bodyFormTable();
const BodyFormEntry& bodyFormEntry(BodyForm form);
// The form of a body line as the engine runs it.
BodyForm classifyBodyLine(std::string_view line);
// Whether the form is a directive ("!") or a control command ("&"), the
// unknown ones included.
bool isDirectiveForm(BodyForm form);
bool isControlForm(BodyForm form);
