// SPDX-License-Identifier: MIT
#include "dev/analysis/capture_roles.h"

#include "engine/engine.h"

namespace {

// Passes the number, position and size flag of each form that could name a capture, leaving out
// "%%" and "%0". A "%" before some other character, as in "%x", is still passed, with number 0.
template <typename Found>
void forEachCaptureForm(std::string_view line, std::size_t from, Found found) {
  for (const PercentForm& form : percentForms(line, from))
    if (form.kind != PercentForm::Kind::percent && form.kind != PercentForm::Kind::registerName)
      found(form.capture, form.at, form.kind == PercentForm::Kind::size);
}

// Whether the position stands inside a "..." of the line (an odd number of
// quotes before it, from `from`).
bool insideQuotes(std::string_view line, std::size_t from, std::size_t position) {
  // In `+ db "%1", %2` one quote precedes %1, so it is inside; two precede %2, so it is outside.
  std::size_t quotes = 0;
  for (std::size_t i = from; i < position; ++i)
    quotes += line[i] == '"' ? 1 : 0;
  return quotes % 2 == 1;
}

// The capture number of a "%N" that stands alone at `at` (ended by a blank,
// a quote or the line's end); 0 otherwise.
std::size_t loneCapture(std::string_view line, std::size_t at) {
  if (at + 1 >= line.size() || line[at] != '%' || line[at + 1] < '1' || line[at + 1] > '9')
    return 0;
  // A longer run such as "%1d", "%12" or "%1," does not stand alone and gives 0.
  if (at + 2 < line.size() && line[at + 2] != ' ' && line[at + 2] != '"')
    return 0;
  return static_cast<std::size_t>(line[at + 1] - '0');
}

struct RoleReader {
  CaptureRoles& roles;

  void mark(std::size_t number, std::uint16_t use) {
    // Callers pass 0 for "no capture" without testing it: it lands in the unused slot 0. A number
    // above the pattern's capture count is dropped here, which keeps the write within the vector.
    if (number < roles.uses.size())
      roles.uses[number] |= use;
  }
  void markAll(std::string_view line, std::size_t from, std::uint16_t use) {
    forEachCaptureForm(line, from, [&](std::size_t number, std::size_t, bool size) {
      mark(number, size ? captureUse::other : use);
    });
  }

  void emitLine(std::string_view line, std::size_t at) {
    // The size test comes first, so "%1d" counts as other even between quotes.
    forEachCaptureForm(line, at + 1, [&](std::size_t number, std::size_t position, bool size) {
      mark(number, size                                ? captureUse::other
                   : insideQuotes(line, at + 1, position) ? captureUse::string
                                                          : captureUse::emitted);
    });
  }

  // Returns the capture an "!a" declares, 0 for none.
  std::size_t directive(std::string_view line, const BodyLineForm& form) {
    // Operands start after the class character, the letter and one blank: in "!a %1" that is
    // position 3.
    const std::size_t operands = form.at + 3;
    switch (form.letter) {
    case 'a': {
      const std::size_t name = loneCapture(line, operands);
      mark(name, captureUse::declared);
      // The form at the operand position was handled as the name above; later ones on the line are
      // other uses.
      forEachCaptureForm(line, operands, [&](std::size_t number, std::size_t position, bool) {
        if (position != operands)
          mark(number, captureUse::other);
      });
      return name;
    }
    case 'c': {
      // The called capture is the digit directly after the letter: "!c2 %1" marks 2 as function
      // and 1 as arguments.
      const char digit = form.at + 2 < line.size() ? line[form.at + 2] : 0;
      if (digit >= '1' && digit <= '9')
        mark(static_cast<std::size_t>(digit - '0'), captureUse::function);
      std::size_t quote = line.find('"', form.at);
      // Only the text before the first quote holds arguments; without a quote the whole line is
      // scanned. Cutting from position 0 keeps the offsets valid. The size form counts as an
      // argument here too.
      forEachCaptureForm(line.substr(0, quote), form.at + 3,
                         [&](std::size_t number, std::size_t, bool) {
                           mark(number, captureUse::arguments);
                         });
      return 0;
    }
    case 'v': {
      const std::size_t quote = line.find('"', form.at);
      markAll(line.substr(0, quote), form.at + 2, captureUse::parameters);
      const std::size_t alone = loneCapture(line, form.at + 3);
      // In `!v %1 "n:t,"` the capture is at 3 and the quote at 6, so nothing else stands between
      // them and the format is n:t, as written. With no closing quote the format runs to the
      // line's end. A later !v of this shape replaces the earlier one.
      if (alone != 0 && quote == form.at + 6) {
        const std::size_t closing = line.find('"', quote + 1);
        roles.frameCapture = alone;
        roles.frameFormat = std::string(line.substr(
            quote + 1, (closing == std::string_view::npos ? line.size() : closing) - quote - 1));
      }
      return 0;
    }
    case '"':
      markAll(line, form.at + 2, captureUse::stringConstants);
      return 0;
    case 'i':
    case 's':
      markAll(line, form.at + 2, captureUse::string);
      return 0;
    case 'e':
    case 'E':
      markAll(line, form.at + 2, captureUse::forwarded);
      return 0;
    default:
      markAll(line, form.at + 2, captureUse::other);
      return 0;
    }
  }

  void control(std::string_view line, const BodyLineForm& form) {
    if (form.letter == 'g' && form.at + 2 < line.size() && line[form.at + 2] == 't') {
      // Only the first "%" after the command is considered, and the line gets no other marks.
      std::size_t percent = line.find('%', form.at);
      if (percent != std::string_view::npos)
        mark(typeCaptureNumber(line.substr(percent + 1)), captureUse::variable);
      return;
    }
    if (form.letter == '+') {
      emitLine(line, form.at);
      return;
    }
    markAll(line, form.at + 2, captureUse::other);
  }
};

}  // namespace

// As substitution reads them: one digit names the capture, a "%" that ends
// the line is nothing.
std::vector<PercentForm> percentForms(std::string_view line, std::size_t from) {
  std::vector<PercentForm> forms;
  for (std::size_t i = from; i + 1 < line.size(); ++i) {
    if (line[i] != '%')
      continue;
    const char c = line[i + 1];
    PercentForm form;
    form.at = i;
    form.length = 2;
    if (c == '%') {
      form.kind = PercentForm::Kind::percent;
    } else if (c == '0') {
      form.kind = PercentForm::Kind::registerName;
    } else {
      // One digit only: "%12" is capture 1 followed by a plain 2.
      form.capture = c >= '1' && c <= '9' ? static_cast<std::size_t>(c - '0') : 0;
      if (i + 2 < line.size() && line[i + 2] == 'd') {
        form.kind = PercentForm::Kind::size;
        form.length = 3;
      }
    }
    forms.push_back(form);
    // Stepping over the whole form keeps "%%1" a percent sign and a plain 1, rather than also
    // reading capture 1.
    i += form.length - 1;
  }
  return forms;
}

BodyLineForm readBodyLineForm(std::string_view line) {
  BodyLineForm form;
  form.at = firstNonBlank(line);
  if (form.at == line.size())
    return form;
  switch (line[form.at]) {
  case '+':
    form.kind = BodyLineForm::Kind::emit;
    break;
  case '_':
    form.kind = BodyLineForm::Kind::typedEmit;
    break;
  case '!':
  case '&':
    form.kind = line[form.at] == '!' ? BodyLineForm::Kind::directive : BodyLineForm::Kind::control;
    // A line that ends after its class character keeps letter 0 but still has its kind, so it
    // counts as doing something in captureRoles.
    form.letter = form.at + 1 < line.size() ? line[form.at + 1] : 0;
    break;
  default:
    break;
  }
  return form;
}

std::size_t patternCaptureCount(const Rule& rule) {
  std::size_t count = 0;
  // Openings whose `after` is 0 are not counted.
  for (const CaptureOpening& opening : rule.preparedPattern.openingAt)
    count += opening.after != 0 ? 1 : 0;
  return count;
}

// Reads the body in order, since a !v refers back to an earlier !a. With two captures, "!a %1"
// then `!v %2 "n:t,"` gives capture 1 declared and procedure, capture 2 parameters, and
// frameCapture 2.
CaptureRoles captureRoles(const Rule& rule) {
  CaptureRoles roles;
  // One extra slot lets capture numbers index the vector directly.
  roles.uses.assign(patternCaptureCount(rule) + 1, 0);
  RoleReader reader{roles};
  roles.doesNothing = true;
  std::size_t lastDeclared = 0;
  for (const std::string& line : rule.body) {
    const BodyLineForm form = readBodyLineForm(line);
    switch (form.kind) {
    case BodyLineForm::Kind::nothing:
      // Skips the assignment after the switch, so doesNothing stays true when each line is of this
      // kind.
      continue;
    case BodyLineForm::Kind::emit:
    case BodyLineForm::Kind::typedEmit:
      reader.emitLine(line, form.at);
      break;
    case BodyLineForm::Kind::directive:
      // A frame belongs to the procedure the last !a declared.
      if (form.letter == 'v')
        reader.mark(lastDeclared, captureUse::procedure);
      // An !a without a lone capture returns 0 and leaves the previous declaration in force.
      if (std::size_t declared = reader.directive(line, form))
        lastDeclared = declared;
      break;
    case BodyLineForm::Kind::control:
      reader.control(line, form);
      break;
    }
    roles.doesNothing = false;
  }
  return roles;
}

// With format "n:t," the text "a: int, b: byte" gives (0,1) and (8,9): start and end offsets of a
// and b, the end exclusive. The pairs repeat until the text runs out.
std::vector<std::pair<std::size_t, std::size_t>> frameNames(std::string_view text,
                                                           std::string_view format) {
  std::vector<std::pair<std::size_t, std::size_t>> names;
  // An odd last character of the format is ignored, and a format under two characters yields no
  // names.
  const std::size_t pairs = format.size() / 2;
  std::size_t position = 0;
  for (std::size_t pair = 0; pairs > 0 && position < text.size(); pair = (pair + 1) % pairs) {
    while (position < text.size() && text[position] == ' ')
      ++position;
    std::size_t end = text.find(format[pair * 2 + 1], position);
    // A missing delimiter makes this the last stretch, running to the end of the text.
    if (end == std::string_view::npos)
      end = text.size();
    std::size_t last = end;
    while (last > position && text[last - 1] == ' ')
      --last;
    // A stretch that is empty or all blanks adds no name, but its pair is still used up.
    if (format[pair * 2] == 'n' && last > position)
      names.emplace_back(position, last);
    position = end < text.size() ? end + 1 : end;
  }
  return names;
}

bool isNumberText(std::string_view text) { return numberFromText(text).has_value(); }
