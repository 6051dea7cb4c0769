// SPDX-License-Identifier: MIT
#include "dev/dev.h"

#include "platform/platform.h"

int main(int argc, char** argv) {
  holdStandardDescriptors();
  return runDevProgram(argc, argv);
}
