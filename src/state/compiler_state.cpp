// SPDX-License-Identifier: MIT
#include "state/compiler_state.h"

CompilerState state;

// Text within maxLineLength comes back whole; the result owns its characters.
std::string cutToLine(std::string_view text) {
  return std::string(text.substr(0, maxLineLength));
}
