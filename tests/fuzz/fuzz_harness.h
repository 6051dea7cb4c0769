// SPDX-License-Identifier: MIT
#pragma once
// Shared set-up of the fuzz targets: a scratch working directory, standard
// output thrown away, and errors that end one input instead of the process.

#include "diagnostics/diagnostics.h"
#include "state/compiler_state.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// Thrown by the exit hook: the run ended as the process would have.
struct RunEnded {
  int code;
};

inline void throwRunEnded(int code) { throw RunEnded{code}; }

// Once per process: a fresh temporary directory to work in.
inline void enterScratchDirectory() {
  static bool entered = false;
  if (entered)
    return;
  entered = true;
  char pattern[] = "/tmp/zarvo-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0)
    std::abort();
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0)
    dup2(null, STDOUT_FILENO);
  exitHook = throwRunEnded;
}

inline void resetCompiler() {
  state = CompilerState{};
  // Each source line lets a run start many more rule bodies, which for an
  // input of thousands of short lines and a rule that doubles its work is
  // minutes of sanitized code: all of it legitimate, none of it new. The
  // run's first allowance stays, so one line runs as in zarvo.
  state.bodiesPerLine = 10;
  discardCatalog();
  standardOutput.bufferEnd = 0;
}

inline void writeScratchFile(const char* name, std::string_view bytes) {
  int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (descriptor < 0)
    std::abort();
  while (!bytes.empty()) {
    ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written <= 0)
      std::abort();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  close(descriptor);
}

// Splits fuzz input at a separator line; missing parts are empty.
inline std::vector<std::string_view> splitInput(const std::uint8_t* data, std::size_t size,
                                                std::size_t parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  constexpr std::string_view separator = "\n~~~\n";
  while (pieces.size() + 1 < parts) {
    std::size_t at = rest.find(separator);
    if (at == std::string_view::npos)
      break;
    pieces.push_back(rest.substr(0, at));
    rest.remove_prefix(at + separator.size());
  }
  pieces.push_back(rest);
  pieces.resize(parts);
  return pieces;
}
