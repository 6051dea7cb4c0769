// SPDX-License-Identifier: MIT
#pragma once
// zarvo-dev, the companion program for definition writers: its command line,
// on top of the analysis and running layers and of the language server.
// Each command reads its arguments with the option reader, answers bad
// usage with its own texts and hands the analysis or run a parsed request.

#include <string>
#include <string_view>
#include <vector>

// One command of zarvo-dev: `zarvo-dev NAME [options] ARGS`.
struct DevCommand {
  const char* name;     // as typed on the command line
  const char* summary;  // one line for the program's help screen; null: not listed
  const char* usage;    // the command's help screen, its lines ending in "\n"
  // Runs the command on the arguments after its name (its --help and
  // --version are answered before); returns the exit code.
  int (*run)(const std::vector<std::string>& arguments);
};

// ---- table.cpp ----

// Runs zarvo-dev on the program's arguments; returns its exit code.
int runDevProgram(int argumentCount, char** arguments);

// ---- version.cpp ----

// The build number the language server gives, as zarvo's version screen does.
extern const char devBuild[];
// The version screen: the project's version, set once in CMake, and devBuild.
extern const char versionScreen[];

// ---- one file per command: its usage text and what runs it ----

extern const char traceUsage[];
int traceCommand(const std::vector<std::string>& arguments);
extern const char whyUsage[];
int whyCommand(const std::vector<std::string>& arguments);
extern const char coverUsage[];
int coverCommand(const std::vector<std::string>& arguments);
extern const char buildUsage[];
int buildCommand(const std::vector<std::string>& arguments);
extern const char depsUsage[];
int depsCommand(const std::vector<std::string>& arguments);
extern const char runUsage[];
int runCommand(const std::vector<std::string>& arguments);
extern const char testUsage[];
int testCommand(const std::vector<std::string>& arguments);
extern const char lintUsage[];
int lintCommand(const std::vector<std::string>& arguments);
extern const char lspUsage[];
int lspCommand(const std::vector<std::string>& arguments);
extern const char tokensUsage[];
int tokensCommand(const std::vector<std::string>& arguments);

// The usage error of run's and test's --timeout, whose value is a whole
// number of seconds from 1 to 86400.
constexpr const char* timeoutUsage = "--timeout needs a whole number of seconds from 1 to 86400";
