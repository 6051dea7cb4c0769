// SPDX-License-Identifier: MIT
// Input: a whole catalog file, opened by path and asked for every error text.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enterScratchDirectory();
  resetCompiler();
  writeScratchFile("cats.en", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    std::int16_t catalog = openCatalog(".\\cats.en");
    for (std::int16_t number = -3; number <= 12; ++number)
      if (getCatalogMessage(catalog, 1, number, "").size() > 255)
        std::abort();
    closeCatalog(catalog);
  } catch (const RunEnded&) {
  }
  return 0;
}
