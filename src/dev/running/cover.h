// SPDX-License-Identifier: MIT
#pragma once
// cover: the statements each rule took, over the sources, each compiled in
// a forked copy.

#include <cstdint>
#include <string>
#include <vector>

// How many statements one rule took.
struct RuleCount {
  std::uint32_t line = 0;        // the rule's pattern line
  std::string pattern;           // the whole pattern line, marker included
  std::uint64_t statements = 0;  // statements it took, generated ones included
};

// The rules of one definition file, in file order, with their counts.
struct DefinitionCount {
  std::string name;              // as shown: the folder of the compile, then zarvo's name
  std::vector<RuleCount> rules;  // file order
  std::uint64_t device = 0;      // the file's device and inode, by which two names of
  std::uint64_t inode = 0;       // one file are one definition; 0 when not known
};

// What the rules of every definition took over any number of compiles, the
// definitions in the order they were first loaded.
struct CoverageCounts {
  std::vector<DefinitionCount> definitions;
};

// The end of one counted compile.
struct CountedCompile {
  int exitCode = 0;     // zarvo's exit code for the source
  std::string report;   // its compile error (FILE:LINE: error: TEXT) or run-time error, or empty
  bool counted = true;  // the counts came back; otherwise the report says why not
};

// Compiles SOURCE as zarvo run in FOLDER (the current folder when empty)
// would, in a child process with nothing written to disk, and adds what each
// rule took to the counts, up to the error if the compile fails.
CountedCompile countCoverage(const std::string& source, const std::string& folder,
                             CoverageCounts& counts);
// Adds the counts of `more`; a definition of the same name or the same file
// (device and inode) and the same rules is summed, shown by its first name.
void addCoverage(CoverageCounts& counts, const CoverageCounts& more);
// One line per rule in definition order, FILE:LINE: N 'PATTERN', an unused
// rule as FILE:LINE: note: rule 'PATTERN' took no statement of these
// sources [-Wunused-rule]; with `json`, one object per rule.
std::string coverageReport(const CoverageCounts& counts, bool json);
// What `zarvo-dev cover` was asked to do.
struct CoverRequest {
  std::vector<std::string> sources;  // in the order given
  bool json = false;                 // JSON Lines instead of text
};
// Counts what each rule takes over the sources; 0, 1 when one failed to
// compile, 2 when the output failed.
int runCover(const CoverRequest& request);
