// SPDX-License-Identifier: MIT
#include "dev/analysis/lint_lines.h"

#include "definitions/tool_interface.h"

#include <cerrno>
#include <unistd.h>

DefinitionFileLines readDefinitionFileLines(TextFile& file) {
  DefinitionFileLines read;
  std::string line;
  std::size_t length = 0;
  bool lineOpen = false;  // bytes of a line without its end have been read
  bool afterReturn = false;  // the last byte read ended a line with CR
  bool ended = false;        // a Ctrl-Z line ended the file
  auto endLine = [&] {
    if (!line.empty() && line[0] == '\x1a')
      ended = true;
    if (ended)
      return;
    read.lines.push_back(std::move(line));
    read.lengths.push_back(length);
    line.clear();
    length = 0;
  };
  std::vector<char> buffer(1 << 16);
  while (!ended) {
    const ssize_t count = ::read(file.descriptor.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      reportRuntimeError("read", file.name, errno);
    if (count == 0)
      break;
    for (ssize_t i = 0; i < count && !ended; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c == '\n' && afterReturn) {
        afterReturn = false;
        continue;
      }
      afterReturn = c == '\r';
      if (c == '\n' || c == '\r') {
        endLine();
        lineOpen = false;
        continue;
      }
      lineOpen = true;
      if (line.size() < maxLineLength)
        line += c;
      ++length;
    }
  }
  if (lineOpen && !ended)
    endLine();
  return read;
}
