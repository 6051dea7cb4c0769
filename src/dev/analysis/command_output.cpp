// SPDX-License-Identifier: MIT
#include "dev/analysis/command_output.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

StandardOutputState standardOutputState;

bool standardOutputFailed() {
  return standardOutputState.failed ||
         standardOutput.quietFailure != 0 ||
         (standardOutputState.closedAtStart && standardOutput.written > 0);
}

// A standard descriptor closed at start-up is opened on the null device, so
// that no file the program opens takes its number and is written as its
// standard output. Standard output that was closed still takes no output.
void openClosedStandardDescriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF)
      continue;
    if (descriptor == STDOUT_FILENO)
      standardOutputState.closedAtStart = true;
    int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
  }
}

void printError(std::string_view text) {
  std::string line = "zarvo-dev: ";
  line.append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool writeStandardOutput(std::string_view text) {
  if (standardOutputState.failed)
    return false;
  int failure = EBADF;
  if (!standardOutputState.closedAtStart) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0)
      return true;
    failure = errno;
  }
  standardOutputState.failed = true;
  printError(std::string("cannot write standard output: ") + std::strerror(failure));
  return false;
}
