// SPDX-License-Identifier: MIT
#pragma once
// A document's text as lines, positions in the negotiated encoding, and the
// file URIs and paths that name documents.

#include "dev/lsp/protocol/types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file as the client has it: open in the editor, or read from the disk.
struct TextLines {
  std::string text;                     // UTF-8 bytes as the editor holds them
  std::vector<std::size_t> lineStarts;  // offset of each line; a line ends at CR LF, LF or CR
};

void setText(TextLines& lines, std::string text);
// The line's text without its line end; empty past the last line.
std::string_view lineText(const TextLines& lines, std::uint32_t line);
std::size_t byteOffset(const TextLines& lines, Position position, PositionEncoding encoding);
Position positionAt(const TextLines& lines, std::size_t offset, PositionEncoding encoding);
// The position itself when it is in the text; a column past its line's end
// is that end, a line past the last is the end of the text.
Position clampedPosition(const TextLines& lines, Position position, PositionEncoding encoding);
// Columns of `bytes` of a line's text in the encoding.
std::uint32_t columnsOf(std::string_view bytes, PositionEncoding encoding);
// The whole line, from its first column to its end.
Range lineRange(const TextLines& lines, std::uint32_t line, PositionEncoding encoding);

std::optional<std::string> pathOfUri(std::string_view uri);
std::string uriOfPath(std::string_view path);
// An absolute path with "." and ".." taken out, as text.
std::string normalPath(std::string_view path, std::string_view folder);
std::string folderOf(std::string_view path);
std::string baseName(std::string_view path);
