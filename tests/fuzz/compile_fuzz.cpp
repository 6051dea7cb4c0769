// SPDX-License-Identifier: MIT
// Input: "a.def", "~~~", the source "p.a", "~~~", the source "q.a" (which p.a
// may include), compiled as a whole run, errors and all, to "out.asm".
#include "driver/driver.h"
#include "fuzz_harness.h"

#include <pthread.h>

namespace {

void* compileOnLargeStack(void*) {
  try {
    runCompiler({"", "p.a", "out.asm", "-vc"});
  } catch (const RunEnded&) {
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enterScratchDirectory();
  resetCompiler();
  std::vector<std::string_view> parts = splitInput(data, size, 3);
  writeScratchFile("a.def", parts[0]);
  writeScratchFile("p.a", parts[1]);
  writeScratchFile("q.a", parts[2]);
  // Rule bodies may nest a thousand deep, as in the program itself.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::size_t{64} << 20);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, compileOnLargeStack, nullptr) != 0)
    std::abort();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return 0;
}
