#include "dev/dev.h"

#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

void ignoreName(std::string_view) {}
void ignoreEvent() {}
void ignoreStatement(std::string_view, const RuleSet&) {}
void ignoreMatch(const Rule&, const CaptureList&) {}
void ignoreBodyLine(const Rule&, std::size_t) {}

// Splits the operands from the options; false (after a usage error) when an
// option is unknown. `--` ends the options.
bool readOperands(const char* command, const std::vector<std::string>& arguments,
                  std::vector<std::string>& operands, std::string* outputOption) {
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
      continue;
    }
    if (!optionsEnd && outputOption != nullptr && argument == "-o") {
      if (i + 1 == arguments.size()) {
        usageError(command, "-o needs a FILE");
        return false;
      }
      *outputOption = arguments[++i];
      continue;
    }
    if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
      usageError(command, "unknown option '" + argument + "'");
      return false;
    }
    operands.push_back(argument);
  }
  return true;
}

// ---- build: zarvo's output with %line markers ----

// What the marked build counts to point NASM back at the output itself.
struct MarkedBuild {
  std::string output;            // the output's name, as given
  std::uint64_t codeLines = 0;   // lines written to the code stream so far
  std::uint64_t dataLines = 0;   // and to the data stream
  std::size_t sourcesOpen = 0;   // source files being compiled
};

MarkedBuild build;

void countLine(const TextFile& file, std::string_view) {
  if (&file == &state.codeFile)
    ++build.codeLines;
  else
    ++build.dataLines;
}

void markSourceStarts(std::string_view) { ++build.sourcesOpen; }

// %line N+0 FILE: NASM names every line up to the next marker as line N of
// the program's source.
void markLine() {
  const std::string marker =
      "%line " + std::to_string(state.fullLineNumber) + "+0 " + state.sourceName;
  writeLine(state.codeFile, marker);
  writeLine(state.dataFile, marker);
}

// When the main source is done, each stream ends with a marker that gives
// the lines after it their own numbers in the output again: the blank line
// and the segment line that follow each stream, and what follows them.
void markStreamEnds() {
  if (--build.sourcesOpen != 0)
    return;
  const std::uint64_t header = state.headerList.size();
  writeLine(state.codeFile, "%line " + std::to_string(header + build.codeLines + 2) + "+1 " +
                                build.output);
  writeLine(state.dataFile, "%line " +
                                std::to_string(header + build.codeLines + build.dataLines + 4) +
                                "+1 " + build.output);
}

constexpr RunObserver buildObserver = {
    markSourceStarts, markStreamEnds, markLine,   ignoreStatement, ignoreMatch,
    ignoreEvent,      ignoreBodyLine, ignoreName, ignoreName,      nullptr,
};

void compileMarked(void* arguments) {
  state.observer = &buildObserver;
  state.codeFile.lineWritten = countLine;
  state.dataFile.lineWritten = countLine;
  runCompiler(*static_cast<const std::vector<std::string>*>(arguments));
}

// ---- deps: the files a compile reads ----

// Compiles with the streams thrown away; the platform keeps the record of
// every file opened for reading.
void compileForDeps(void* source) {
  beginDiscardedRun();
  forgetFilesRead();
  compileSource(*static_cast<const std::string*>(source));
}

}  // namespace

std::string makeEscaped(std::string_view name) {
  std::string escaped;
  for (char c : name) {
    if (c == '$')
      escaped += '$';
    else if (c == ' ' || c == '\t' || c == '#')
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

int runBuild(const std::vector<std::string>& arguments) {
  std::vector<std::string> operands;
  if (!readOperands("build", arguments, operands, nullptr))
    return 2;
  if (operands.size() != 2)
    return usageError("build", "give a SOURCE and an OUTPUT");
  build.output = operands[1];
  std::vector<std::string> run = {"", operands[0], operands[1], ""};
  reportAllocationFailures();
  runOnLargeStack(compileMarked, &run, runStackSize);
  return 0;
}

int runDeps(const std::vector<std::string>& arguments) {
  std::vector<std::string> operands;
  std::string ruleFile;
  if (!readOperands("deps", arguments, operands, &ruleFile))
    return 2;
  if (operands.size() != 2)
    return usageError("deps", "give a SOURCE and an OUTPUT");
  reportAllocationFailures();
  runOnLargeStack(compileForDeps, &operands[0], runStackSize);
  std::string rule = makeEscaped(hostFileName(operands[1])) + ": " +
                     makeEscaped(hostFileName(operands[0]));
  // The source is the rule's first prerequisite; each other file read, a
  // definition or an include, follows in the order it was first read.
  const std::string source = cutToLine(operands[0]);
  bool sourceSeen = false;
  for (const FileRead& file : filesRead()) {
    if (!sourceSeen && file.name == source) {
      sourceSeen = true;
      continue;
    }
    rule += " " + makeEscaped(hostFileName(file.name));
  }
  rule += "\n";
  if (ruleFile.empty())
    return writeStandardOutput(rule) ? 0 : 2;
  std::ofstream file(ruleFile, std::ios::binary | std::ios::trunc);
  if (!(file << rule) || !file.flush()) {
    printError("cannot write '" + ruleFile + "': " + std::strerror(errno));
    return 2;
  }
  return 0;
}
