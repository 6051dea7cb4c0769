// SPDX-License-Identifier: MIT
#pragma once
// build and deps: the output with NASM's %line markers, and the files a
// compile read as make rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The file name as NASM's %line reads it back: as it stands when NASM takes
// it so, otherwise in backquotes with "`" and "\\" escaped and a tab as
// "\\t"; nullopt for a name with another control character, which NASM
// refuses in any form.
std::optional<std::string> nasmFileName(std::string_view name);
// The message for a name nasmFileName cannot write.
std::string nasmRefusal(std::string_view name);
// Where a name stands in a make rule: make reads some characters otherwise there.
enum class MakePlace : std::uint8_t { target, prerequisite };
// A file name as make reads it back in a rule: "$" doubled; a blank, "#",
// ":" and the wildcards "*", "?" and a "[" that a "]" follows after a
// backslash, and so "%" in a target and "|" in a prerequisite.
std::string makeEscaped(std::string_view name, MakePlace place);
// Why make cannot read the name back in a rule whatever the escape (a
// newline, a tab or another control character, ";", "=", a "~" that starts
// it, a blank that ends it, an archive member's "(...)" at its end, the
// empty name; in a target, a wildcard), as a clause ("it holds ';', ...");
// nullopt when it can.
std::optional<std::string> makeRefusal(std::string_view name, MakePlace place);
// Writes the source's output with %line markers; zarvo's exit code, or 2
// for a name NASM cannot read back.
int runBuild(const std::string& source, const std::string& output);
// What `zarvo-dev deps` was asked to do.
struct DepsRequest {
  std::string source;                   // SOURCE
  std::string output;                   // OUTPUT, the rule's target
  std::optional<std::string> ruleFile;  // -o FILE; none for standard output
};
// Prints (or writes) the make rule of the files the compile reads;
// zarvo's exit code, or 2 for a name make cannot read back.
int runDeps(const DepsRequest& request);
