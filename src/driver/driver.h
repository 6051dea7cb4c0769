#pragma once
// The command line, the run from start to end, and the loop over source lines.

#include "state/compiler_state.h"

#include <string>
#include <string_view>
#include <vector>

// ---- run.cpp ----

// Runs the whole compiler on the program's arguments; returns the exit code
// of a successful run (errors end the process where they are found).
int runZarvo(int argumentCount, char** arguments);
// One compile run with arguments 0 to 3 (0 unused): the temporary files, the
// source and everything it includes, the output. Errors end the process.
void runCompiler(const std::vector<std::string>& arguments);
// Answers the screen switches (ending the process) or sets verboseMode.
void parseCommandLine(const std::vector<std::string>& arguments);

// ---- compile_source.cpp ----

// Compiles one source file into the streams; re-entered by the include directive.
void compileSource(std::string_view name);
// Cuts one source line into its statements at every ";".
std::vector<std::string> splitStatements(std::string_view line);
// The same as views into the line, into a block the caller keeps from line to line.
void splitStatementsInto(std::vector<std::string_view>& block, std::string_view line);
// Matches and runs each statement against the rules current when it starts.
void runStatements(const std::vector<std::string_view>& block);
// The same with a capture list the caller keeps from line to line.
void runStatements(const std::vector<std::string_view>& block, CaptureList& captures);
