// SPDX-License-Identifier: MIT
#pragma once
// A definition file's lines as the loader reads them, with their lengths
// before its cut.

#include "definitions/tool_interface.h"

#include <cstddef>
#include <string>
#include <vector>

// The lines of a file as readLine reads them (CR LF, LF or CR ends a line,
// one that begins with Ctrl-Z ends the file), each cut to maxLineLength, and
// the length of each before that cut.
struct DefinitionFileLines {
  std::vector<std::string> lines;
  std::vector<std::size_t> lengths;
};
DefinitionFileLines readDefinitionFileLines(TextFile& file);
