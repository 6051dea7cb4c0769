// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "platform/platform.h"

// Calls holdStandardDescriptors before runDevProgram, whose result is the exit code.
int main(int argc, char** argv) {
  holdStandardDescriptors();
  return runDevProgram(argc, argv);
}
