// SPDX-License-Identifier: MIT
// Input: capture values, each followed by a newline, then "~~~", then body
// lines run as one rule body (emit, typed emit, "&+") into the code stream.
#include "definitions/definitions.h"
#include "engine/engine.h"
#include "fuzz_harness.h"

namespace {

std::string readScratchFile(const char* name) {
  std::string text;
  int descriptor = open(name, O_RDONLY);
  char chunk[4096];
  for (ssize_t count; descriptor >= 0 && (count = read(descriptor, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(count));
  if (descriptor >= 0)
    close(descriptor);
  return text;
}

// Runs the body into a fresh code stream; the exit code (-1 when the run
// went on) and what the stream received.
template <typename Body>
std::pair<int, std::string> runInto(const char* name, Body body) {
  int code = -1;
  try {
    createTextFile(state.codeFile, name);
    state.conditionState = 1;
    body();
    closeTextFile(state.codeFile);
  } catch (const RunEnded& ended) {
    code = ended.code;
    flushQuietly(state.codeFile);
  }
  return {code, readScratchFile(name)};
}

// Directives and other control commands have targets of their own: only
// emit, typed emit and "&+" lines are run.
bool isEmitLine(const std::string& line) {
  std::size_t first = line.find_first_not_of(' ');
  return first == std::string::npos || line[first] == '+' || line[first] == '_' ||
         (line[first] == '&' && first + 1 < line.size() && line[first + 1] == '+');
}

}  // namespace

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
  // The body goes through the loader, as a run's rules do.
  std::string definition = "/.\n!x\n";
  std::size_t bodyLines = 0;
  std::string_view lines = parts[1];
  while (!lines.empty() && bodyLines < 64) {
    std::size_t newline = lines.find('\n');
    std::string line(lines.substr(0, newline));
    if (isEmitLine(line)) {
      definition += line + "\n";
      ++bodyLines;
    }
    lines = newline == std::string_view::npos ? std::string_view() : lines.substr(newline + 1);
  }
  writeScratchFile("f.def", definition + "!\n/.\n");
  std::unique_ptr<RuleSet> rules;
  try {
    rules = loadDefinition("f.def");
  } catch (const RunEnded&) {
    return 0;
  }
  if (rules->rules.empty())
    return 0;
  const Rule& rule = rules->rules[0];
  // A CR also ends a line, so the loader may read lines the filter never saw.
  for (const std::string& line : rule.body)
    if (!isEmitLine(line))
      return 0;
  // Emit lines built straight into the stream's buffer must write exactly
  // what their plain substitution gives, and end in the same error.
  const auto [preparedCode, preparedText] =
      runInto("prepared.txt", [&] { runRuleBody(rule, captures); });
  const auto [plainCode, plainText] = runInto("plain.txt", [&] {
    for (const std::string& line : rule.body) {
      state.ruleMarker = '!';
      std::size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos && line[first] == '+')
        writeLine(state.codeFile, substitute(line, captures).substr(0, maxLineLength));
      else
        runBodyLine(line, captures);
    }
  });
  if (plainCode != preparedCode || plainText != preparedText)
    std::abort();
  return 0;
}
