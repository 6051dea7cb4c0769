// Input: a pattern line, a newline, then the statement.
#include "definitions/definitions.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string pattern(input.substr(0, newline));
  std::string statement(newline == std::string_view::npos ? std::string_view()
                                                          : input.substr(newline + 1));
  if (pattern.empty())
    pattern = "!";
  CaptureList captures;
  if (matchRule(statement, pattern, captures)) {
    // Every capture is a piece of the statement.
    for (std::size_t i = 1; i < captures.size(); ++i)
      if (captures[i].value.view().size() > statement.size())
        std::abort();
  }
  return 0;
}
