// SPDX-License-Identifier: MIT
#include "driver/driver.h"

#include "engine/engine.h"

#include <cerrno>

namespace {

constexpr const char* copyrightLine = "Copyright (c) 2026 the Zarvo authors";
constexpr const char* ruleLine =
    "(* ************************************************************ *)";
// Bytes the lines around the two streams take in the output, and some more.
constexpr std::uint64_t frameLinesRoom = 64;

bool isOneOf(const std::string& argument, std::initializer_list<const char*> switches) {
  for (const char* candidate : switches)
    if (argument == candidate)
      return true;
  return false;
}

[[noreturn]] void printScreen(std::initializer_list<const char*> lines) {
  for (const char* line : lines)
    writeLine(standardOutput, line);
  exitProcess(0);
}

// Copies a temporary file into the output; a Ctrl-Z at a line start is text
// here. Lines never hold a CR or LF of their own, so a file without long lines
// is copied as it stands.
void copyIntoOutput(TextFile& file) {
  if (!file.longLinesWritten) {
    copyRemainingBytes(file, state.outputFile);
    return;
  }
  std::string line;
  while (readLine(file, line))
    writeLine(state.outputFile, line);
}

void writeOutput() {
  // Before anything looks at the file the name names: cut, it names another.
  refuseLongName("create", state.outputName);
  // Creating the output over a temporary file would empty it before it is
  // copied, and deleting it would then take the output away.
  if (sameFile(state.outputName, state.codeFile.name) ||
      sameFile(state.outputName, state.dataFile.name))
    reportRuntimeError("create", state.outputName, EBUSY);
  // Nor may it replace a file the run read: the user's source, an included
  // file, a definition, under any name or link.
  if (isFileRead(state.outputName))
    reportRuntimeError("create", state.outputName, EBUSY);
  if (state.outputName.empty()) {
    // What the run already printed (the definition trace) comes first.
    closeTextFile(standardOutput);
    useStandardOutput(state.outputFile);
  }
  else
    createOutputFile(state.outputFile, state.outputName);
  for (const std::string& line : state.headerList)
    writeLine(state.outputFile, line);
  reopenTextFile(state.dataFile);
  reopenTextFile(state.codeFile);
  reserveOutputRoom(state.outputFile,
                    state.codeFile.written + state.dataFile.written + frameLinesRoom);
  state.dataFile.ctrlZEnds = false;
  state.codeFile.ctrlZEnds = false;
  copyIntoOutput(state.codeFile);
  writeLine(state.outputFile, "");
  writeLine(state.outputFile, "SEGMENT DATA");
  copyIntoOutput(state.dataFile);
  writeLine(state.outputFile, "");
  writeLine(state.outputFile, "SEGMENT stack stack");
  writeLine(state.outputFile, "resb " + std::to_string(state.stackSize));
  writeLine(state.outputFile, " stacktop:");
}

std::string temporaryName(const char* name) {
  if (state.temporaryFolder.empty())
    return name;
  return state.temporaryFolder + "/" + name;
}

void startRun(const std::vector<std::string>& arguments) {
  parseCommandLine(arguments);
  forgetFilesRead();
  beginRun();
  createTemporaryFile(state.dataFile, temporaryName("data.$$$"));
  createTemporaryFile(state.codeFile, temporaryName("code.$$$"));
  registerFileToFlush(&state.dataFile);
  registerFileToFlush(&state.codeFile);
  state.outputName = arguments[2];
}

void finishRun() {
  writeOutput();
  closeTextFile(state.outputFile);
  // Deleted while still held, so a run waiting for them finds them gone and
  // makes its own.
  deleteFile(state.dataFile.name);
  deleteFile(state.codeFile.name);
  closeTextFile(state.codeFile);
  closeTextFile(state.dataFile);
}

void runCompilerOn(void* arguments) {
  runCompiler(*static_cast<const std::vector<std::string>*>(arguments));
}

}  // namespace

void beginRun() {
  state.stackSize = 2048;
  state.stringCounter = 0;
  state.labelCounter = 1;
  state.bodiesLeft = bodiesPerSourceLine;
  state.variableList.assign(1, Variable{});
  state.typeList.assign(1, TypeAlias{});
}

void runCompiler(const std::vector<std::string>& arguments) {
  startRun(arguments);
  compileSource(arguments[1]);
  finishRun();
}

void parseCommandLine(const std::vector<std::string>& arguments) {
  if (isOneOf(arguments[1], {"-v", "/v", "--version"}))
    printScreen({"", copyrightLine, "", "The current Zarvo you are running is build",
                 "number #5.  Thank you for using Zarvo."});
  if (isOneOf(arguments[1], {"-h", "/?", "--help"}))
    printScreen({"", "Zarvo: The compiler macro pre-processor using imfamous def files.",
                 ruleLine, copyrightLine, ruleLine,
                 "type 'zarvo -v' for copyright information", "",
                 "Zarvo Syntax: zarvo (infile) [outfile]",
                 "  infile: File that you are compiling.  Must be present.",
                 "  outfile: File asm is outputted to.  If no file present, stdout will be used"});
  if (arguments[3] == "-vd")
    state.verboseMode = 1;
  if (arguments[3] == "-vc")
    state.verboseMode = 2;
}

int runZarvo(int argumentCount, char** arguments) {
  reportAllocationFailures();
  std::vector<std::string> given(4);
  for (int i = 1; i < argumentCount && i <= 3; ++i)
    given[static_cast<std::size_t>(i)] = arguments[i];
  runOnLargeStack(runCompilerOn, &given, runStackSize);
  exitProcess(0);
}
