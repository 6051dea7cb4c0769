// SPDX-License-Identifier: MIT
// Writes the body-line forms of the one table (src/definitions/body_forms.cpp)
// as the editors' highlighting reads them: `generate_body_forms js` the module
// web/src/body_forms.js, `generate_body_forms vim` the syntax lines
// editors/vim/syntax/zarvo_forms.vim.

#include "definitions/body_forms.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What each form is written with after its class character, in table order.
std::vector<std::string_view> lettersAfter(char classCharacter) {
  std::vector<std::string_view> letters;
  for (const BodyFormEntry& form : bodyFormTable())
    if (!form.insert.empty() && form.written[0] == classCharacter)
      letters.push_back(form.written.substr(1));
  return letters;
}

std::string escaped(std::string_view text, std::string_view specials) {
  std::string result;
  for (char c : text) {
    if (specials.find(c) != std::string_view::npos)
      result += '\\';
    result += c;
  }
  return result;
}

// Alternatives in table order; no form begins another, so the first that
// matches is the whole form.
std::string alternatives(char classCharacter, std::string_view separator,
                         std::string_view specials) {
  std::string result;
  for (std::string_view letters : lettersAfter(classCharacter)) {
    if (!result.empty())
      result += separator;
    result += escaped(letters, specials);
  }
  return result;
}

constexpr std::string_view jsSpecials = "\\^$.*+?()[]{}|/";
constexpr std::string_view vimSpecials = "\\/.*[]~^$";

std::string javaScript() {
  std::string text =
      "// SPDX-License-Identifier: MIT\n"
      "// Generated from the table of body-line forms (src/definitions/body_forms.cpp)\n"
      "// by editors/generate_body_forms.cpp; do not edit. After a change of the\n"
      "// table: cmake --build build --target body_forms_files\n\n"
      "// The letters after \"!\" of every directive.\n"
      "export const directiveLetters = /^(" +
      alternatives('!', "|", jsSpecials) +
      ")/;\n"
      "// The letters after \"&\" of every control command.\n"
      "export const controlLetters = /^(" +
      alternatives('&', "|", jsSpecials) + ")/;\n";
  return text;
}

std::string vim() {
  return "\" SPDX-License-Identifier: MIT\n"
         "\" Generated from the table of body-line forms (src/definitions/body_forms.cpp)\n"
         "\" by editors/generate_body_forms.cpp; do not edit. After a change of the\n"
         "\" table: cmake --build build --target body_forms_files\n"
         "\" A directive's and a control command's class character and letters.\n"
         "syntax match zarvoDirectiveLetter /^ *\\zs!\\%(" +
         alternatives('!', "\\|", vimSpecials) +
         "\\)/ contained\n"
         "syntax match zarvoControlLetter /^ *\\zs&\\%(" +
         alternatives('&', "\\|", vimSpecials) + "\\)/ contained\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc == 2 ? argv[1] : "";
  if (kind != "js" && kind != "vim") {
    std::fputs("usage: generate_body_forms js|vim\n", stderr);
    return 2;
  }
  const std::string text = kind == "js" ? javaScript() : vim();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fputs("generate_body_forms: cannot write standard output\n", stderr);
    return 1;
  }
  return 0;
}
