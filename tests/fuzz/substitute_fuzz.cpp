// Input: capture values, each followed by a newline, then "~~~", then body
// lines run as one rule body (emit, typed emit, "&+") into the code stream.
#include "engine/engine.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enterScratchDirectory();
  resetCompiler();
  std::vector<std::string_view> parts = splitInput(data, size, 2);
  CaptureList captures(1);
  std::string_view values = parts[0];
  while (!values.empty() && captures.size() < 12) {
    std::size_t newline = values.find('\n');
    Capture& capture = captures.emplace_back();
    capture.value = std::string(values.substr(0, newline));
    // Every third capture carries a type name, as label captures do.
    if (captures.size() % 3 == 0)
      capture.name = "word";
    values = newline == std::string_view::npos ? std::string_view() : values.substr(newline + 1);
  }
  Rule rule{"!x", {}};
  std::string_view lines = parts[1];
  while (!lines.empty() && rule.body.size() < 64) {
    std::size_t newline = lines.find('\n');
    std::string line(lines.substr(0, newline));
    // Directives and other control commands have targets of their own.
    std::size_t first = line.find_first_not_of(' ');
    bool allowed = first == std::string::npos || line[first] == '+' || line[first] == '_' ||
                   (line[first] == '&' && first + 1 < line.size() && line[first + 1] == '+');
    if (allowed)
      rule.body.push_back(line);
    lines = newline == std::string_view::npos ? std::string_view() : lines.substr(newline + 1);
  }
  try {
    createTextFile(state.codeFile, "code.$$$");
    state.conditionState = 1;
    runRuleBody(rule, captures);
    closeTextFile(state.codeFile);
  } catch (const RunEnded&) {
  }
  return 0;
}
