// SPDX-License-Identifier: MIT
#pragma once
// A compile with markers into a scratch folder, assembled there, for run
// and test alike.

#include "dev/running/dos_box.h"

#include <optional>
#include <string>
#include <string_view>

// The environment variable by which run asks its compile child which files
// the compile read.
constexpr const char* filesReadVariable = "ZARVO_DEV_FILES_READ";
// Where compileMarkedInto's child names the files it read, in its FOLDER.
std::string filesReadList(const std::string& folder);

// The name the program's assembly goes by: the source's file name with its
// extension replaced by ".asm" (hello.peb: hello.asm).
std::string assemblyName(std::string_view source);
// Compiles SOURCE with %line markers, as build does, in the source's folder
// (where zarvo run there reads the definition and the includes), into
// FOLDER/assemblyName(SOURCE). The markers that point back at the output name
// it by that name alone, never by the scratch folder's path. The child's
// streams go to FOLDER too, and it lists the files it read in
// filesReadList(FOLDER). The result's output is zarvo's report, if any.
ChildResult compileMarkedInto(const std::string& source, const std::string& folder);
// NASM's messages without its warnings about the lines of zarvo's output
// frame (the lines after a marker that names the output itself), which no
// program can change: the blank lines, the segment lines and the stack.
std::string withoutFrameWarnings(std::string_view messages, std::string_view assembly,
                                 std::string_view asmName);
// Assembles FOLDER/ASM_NAME into FOLDER/PROG.COM with NASM working in FOLDER,
// so that its messages name the file as ASM_NAME; the frame's warnings are
// left out.
AssembleResult assembleMarked(const std::string& folder, const std::string& asmName,
                              int timeoutSeconds = 300);

// A --timeout value: a whole number of seconds from 1 to 86400.
std::optional<int> readTimeoutSeconds(std::string_view text);
