// SPDX-License-Identifier: MIT
#include "driver/driver.h"

#include "platform/platform.h"

// Calls holdStandardDescriptors before runZarvo, whose result is the exit code.
int main(int argc, char** argv) {
  holdStandardDescriptors();
  return runZarvo(argc, argv);
}
