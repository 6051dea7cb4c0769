// SPDX-License-Identifier: MIT
#include "dev/running/build_deps.h"

#include "definitions/tool_interface.h"
#include "dev/analysis/command_output.h"
#include "dev/analysis/compile_watch.h"
#include "dev/analysis/trace.h"
#include "dev/running/child_process.h"
#include "dev/running/dos_box.h"
#include "dev/running/marked_program.h"
#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

// Whether make reads every name back as it stands; says which it cannot.
bool namesMakeReads(const std::vector<std::string>& names, MakePlace place) {
  for (const std::string& name : names) {
    if (std::optional<std::string> refusal = makeRefusal(name, place)) {
      printError("make cannot read the name '" + name + "' back from a rule: " + *refusal);
      return false;
    }
  }
  return true;
}

// ---- build: zarvo's output with %line markers ----

// What the marked build counts to point NASM back at the output itself.
struct MarkedBuild {
  std::string output;            // the output's name, as NASM's markers write it
  std::uint64_t codeLines = 0;   // lines written to the code stream so far
  std::uint64_t dataLines = 0;   // and to the data stream
  std::string markedSource;      // the source name the markers last wrote
  std::string markedSourceText;  // and how they wrote it
};

MarkedBuild build;

// The name as a marker writes it; a name no marker can hold ends the build.
std::string markerName(const std::string& name) {
  std::optional<std::string> written = nasmFileName(name);
  if (!written) {
    printError(nasmRefusal(name));
    exitProcess(2);
  }
  return *written;
}

// zarvo reports the errors itself; the watch keeps the statements running,
// for the notes of a generated statement no rule takes.
class MarkingView : public WatchView {
  // %line N+0 FILE: NASM names every line up to the next marker as line N of
  // the program's source.
  void lineStarts(const CompileWatch&) override {
    if (state.sourceName != build.markedSource) {
      build.markedSourceText = markerName(state.sourceName);
      build.markedSource = state.sourceName;
    }
    const std::string marker =
        "%line " + std::to_string(state.fullLineNumber) + "+0 " + build.markedSourceText;
    writeLine(state.codeFile, marker);
    writeLine(state.dataFile, marker);
  }

  // When the main source is done, each stream ends with a marker that gives
  // the lines after it their own numbers in the output again: the blank line
  // and the segment line that follow each stream, and what follows them.
  void sourceEnds(const CompileWatch& watch) override {
    if (!watch.sources().empty())
      return;
    const std::uint64_t header = state.headerList.size();
    writeLine(state.codeFile, "%line " + std::to_string(header + build.codeLines + 2) + "+1 " +
                                  build.output);
    writeLine(state.dataFile,
              "%line " + std::to_string(header + build.codeLines + build.dataLines + 4) + "+1 " +
                  build.output);
  }

  void lineWritten(const CompileWatch&, std::string_view stream, std::string_view) override {
    if (stream == "code")
      ++build.codeLines;
    else if (stream == "data")
      ++build.dataLines;
  }

  // zarvo's report is out when the process ends; a generated statement that
  // no rule took (the matcher's only compile error, exit code 1, or 5 without
  // a catalog; it does no file operation) gets its notes after it.
  void ends(const CompileWatch& watch, int code) override {
    if (code == 1 || code == 5)
      if (const std::string notes = generatedStatementNoteLines(watch.running()); !notes.empty())
        writeStandardOutput(notes);
  }
};

void compileMarked(void* arguments) {
  const auto& compilerArguments = *static_cast<const std::vector<std::string>*>(arguments);
  MarkingView view;
  CompileWatch watch(view, compilerArguments[1], ErrorReports::zarvo);
  runCompiler(compilerArguments);
}

// `run` compiles in a child and keeps files of its own afterwards, which must
// not be the files the compile read: the child names them (device and
// inode, a line each) in the file this variable names.
void tellFilesRead() {
  const std::string list = environmentVariable(filesReadVariable);
  if (list.empty())
    return;
  std::string lines;
  for (const FileRead& file : filesRead())
    lines += std::to_string(file.device) + " " + std::to_string(file.inode) + "\n";
  std::ofstream out(list, std::ios::binary | std::ios::trunc);
  out << lines;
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

std::optional<std::string> nasmFileName(std::string_view name) {
  // Characters NASM reads as it stands outside quotes: no blanks it would
  // fold, no comment, no macro, no quote, no line continuation.
  auto plain = [](char c) {
    return static_cast<unsigned char>(c) > ' ' && c != 127 &&
           std::string_view(";%\"'`\\").find(c) == std::string_view::npos;
  };
  if (!name.empty() && std::all_of(name.begin(), name.end(), plain))
    return std::string(name);
  std::string quoted = "`";
  for (char c : name) {
    if (c == '\t') {
      quoted += "\\t";
      continue;
    }
    // NASM takes no other control character in a file name, escaped or not.
    if (static_cast<unsigned char>(c) < ' ')
      return std::nullopt;
    if (c == '`' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "`";
}

std::string nasmRefusal(std::string_view name) {
  std::string shown;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= ' ')
      shown += c;
    else
      shown += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "?";
  }
  return "NASM's %line markers cannot name '" + shown +
         "': it holds a control character other than a tab";
}

namespace {

// Whether the "[" at INDEX can open a bracket expression for make's glob,
// which needs a "]" after it; a "[" that none follows is read as it stands.
bool opensBracket(std::string_view name, std::size_t index) {
  return name.find(']', index + 1) != std::string_view::npos;
}

}  // namespace

std::string makeEscaped(std::string_view name, MakePlace place) {
  std::string escaped;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '$')
      escaped += '$';
    else if (c == ' ' || c == '#' || c == ':' || c == '*' || c == '?' ||
             (c == '[' && opensBracket(name, i)))
      escaped += '\\';
    // A "%" makes a target a pattern; a "|" among prerequisites starts the
    // order-only ones. Elsewhere make keeps the backslash.
    else if ((c == '%' && place == MakePlace::target) ||
             (c == '|' && place == MakePlace::prerequisite))
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::optional<std::string> makeRefusal(std::string_view name, MakePlace place) {
  if (name.empty())
    return "it is empty";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\n')
      return "it holds a newline";
    if (c == '\t')
      return "it holds a tab";
    if (static_cast<unsigned char>(c) < ' ')
      return "it holds a control character";
    if (c == ';')
      return "it holds ';', which starts a recipe";
    if (c == '=')
      return "it holds '=', which makes the line a variable's";
    // make 4.3 reads an escaped wildcard of a target as the file it matches
    // when one exists, and otherwise keeps the backslash in the target's
    // name: the rule is lost once the output is removed. Among the
    // prerequisites, which exist when the rule is written, the escape holds.
    if (place == MakePlace::target && (c == '*' || c == '?' || (c == '[' && opensBracket(name, i))))
      return std::string("it holds '") + c + "'" + (c == '[' ? " before a ']'" : "") +
             ", a wildcard, which make cannot escape in a target";
  }
  if (name.front() == '~')
    return "it begins with '~', which names a home folder";
  if (name.back() == ' ')
    return "it ends in a blank, which make drops";
  if (name.back() == ')' && name.find('(') != std::string_view::npos)
    return "it ends in '(...)', which names a member of an archive";
  return std::nullopt;
}

int runBuild(const std::string& source, const std::string& output) {
  const std::vector<std::string> operands = {source, output};
  for (const std::string& name : operands) {
    if (!nasmFileName(name)) {
      printError(nasmRefusal(name));
      return 2;
    }
  }
  build.output = *nasmFileName(operands[1]);
  // The streams go to a scratch folder of their own: nothing is written
  // beside the source, which may be in a folder that takes no new file.
  std::optional<std::string> scratch = makeScratchFolder("zarvo-dev-build");
  if (!scratch) {
    printError(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    return 2;
  }
  state.temporaryFolder = *scratch;
  std::vector<std::string> run = {"", operands[0], operands[1], ""};
  reportAllocationFailures();
  runOnLargeStack(compileMarked, &run, runStackSize);
  removeFolderTree(*scratch);
  tellFilesRead();
  return 0;
}

int runDeps(const DepsRequest& request) {
  std::vector<std::string> operands = {request.source, request.output};
  if (!namesMakeReads({hostFileName(operands[1])}, MakePlace::target) ||
      !namesMakeReads({hostFileName(operands[0])}, MakePlace::prerequisite))
    return 2;
  reportAllocationFailures();
  runOnLargeStack(compileForDeps, &operands[0], runStackSize);
  // The source is the rule's first prerequisite; each other file read, a
  // definition or an include, follows in the order it was first read.
  std::vector<std::string> prerequisites = {hostFileName(operands[0])};
  const std::string source = cutToLine(operands[0]);
  bool sourceSeen = false;
  for (const FileRead& file : filesRead()) {
    if (!sourceSeen && file.name == source) {
      sourceSeen = true;
      continue;
    }
    prerequisites.push_back(hostFileName(file.name));
  }
  if (!namesMakeReads(prerequisites, MakePlace::prerequisite))
    return 2;
  std::string rule = makeEscaped(hostFileName(operands[1]), MakePlace::target) + ":";
  for (const std::string& name : prerequisites)
    rule += " " + makeEscaped(name, MakePlace::prerequisite);
  rule += "\n";
  if (!request.ruleFile)
    return writeStandardOutput(rule) ? 0 : 2;
  // As the compiler writes its output: never over a file the compile read.
  writeWholeOutput(*request.ruleFile, rule);
  return 0;
}
