// SPDX-License-Identifier: MIT
#include "dev/lsp/protocol/text_positions.h"

#include <algorithm>
#include <unistd.h>

namespace {

// Bytes of the UTF-8 sequence that starts with this byte; a byte that
// starts none counts alone, so any bytes map to columns.
std::size_t sequenceLength(unsigned char lead) {
  // F5 to FF start no sequence in UTF-8, so they end up at length 1 further down; C0 and C1 do
  // too, as they could only begin overlong forms.
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  if (lead >= 0xE0)
    return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2)
    return 2;
  return 1;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the sequence at `at` when every byte of it is there.
std::size_t wholeSequence(std::string_view bytes, std::size_t at) {
  const std::size_t length = sequenceLength(static_cast<unsigned char>(bytes[at]));
  // A sequence cut off by the end of the bytes, or one with a wrong byte in it, counts as a single
  // byte, and the caller's walk goes on at the next one.
  if (at + length > bytes.size())
    return 1;
  for (std::size_t i = 1; i < length; ++i)
    if (!isContinuation(static_cast<unsigned char>(bytes[at + i])))
      return 1;
  return length;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace

void setText(TextLines& lines, std::string text) {
  lines.text = std::move(text);
  // The first line starts at 0 even in an empty text, so after setText there is at least one line;
  // positionAt relies on that.
  lines.lineStarts.assign(1, 0);
  const std::string& t = lines.text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // A CRLF pair is one line end: i moves on to the \n, so only one start is recorded. "a\r\nb"
    // gives the starts 0 and 3, while a lone \r or \n ends a line too.
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
      ++i;
    if (t[i] == '\r' || t[i] == '\n')
      lines.lineStarts.push_back(i + 1);
  }
}

std::string_view lineText(const TextLines& lines, std::uint32_t line) {
  if (line >= lines.lineStarts.size())
    return {};
  const std::size_t start = lines.lineStarts[line];
  std::size_t end = line + 1 < lines.lineStarts.size() ? lines.lineStarts[line + 1]
                                                        : lines.text.size();
  while (end > start && (lines.text[end - 1] == '\n' || lines.text[end - 1] == '\r'))
    --end;
  return std::string_view(lines.text).substr(start, end - start);
}

std::uint32_t columnsOf(std::string_view bytes, PositionEncoding encoding) {
  if (encoding == PositionEncoding::utf8)
    return static_cast<std::uint32_t>(bytes.size());
  std::uint32_t columns = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = wholeSequence(bytes, i);
    // Four bytes of UTF-8 are a surrogate pair in UTF-16, hence two columns. An "a" followed by
    // such a sequence gives 1 + 2 = 3 columns, against 5 in UTF-8.
    columns += length == 4 ? 2 : 1;
    i += length;
  }
  return columns;
}

std::size_t byteOffset(const TextLines& lines, Position position, PositionEncoding encoding) {
  if (position.line >= lines.lineStarts.size())
    return lines.text.size();
  const std::size_t start = lines.lineStarts[position.line];
  const std::string_view text = lineText(lines, position.line);
  if (encoding == PositionEncoding::utf8)
    return start + std::min<std::size_t>(position.column, text.size());
  std::uint32_t columns = 0;
  std::size_t i = 0;
  // Stops at the first boundary at or past the column, so a column inside a surrogate pair lands
  // after it: column 1 on a line starting with a four-byte sequence is 4 bytes in. A column past
  // the line stops before its line end.
  while (i < text.size() && columns < position.column) {
    const std::size_t length = wholeSequence(text, i);
    columns += length == 4 ? 2 : 1;
    i += length;
  }
  return start + i;
}

Position clampedPosition(const TextLines& lines, Position position, PositionEncoding encoding) {
  if (lines.lineStarts.empty())
    return {};
  const auto lastLine = static_cast<std::uint32_t>(lines.lineStarts.size() - 1);
  if (position.line > lastLine)
    return positionAt(lines, lines.text.size(), encoding);
  // Through the bytes, so a column inside a UTF-16 pair comes out whole too.
  return positionAt(lines, byteOffset(lines, position, encoding), encoding);
}

Position positionAt(const TextLines& lines, std::size_t offset, PositionEncoding encoding) {
  offset = std::min(offset, lines.text.size());
  const auto after = std::upper_bound(lines.lineStarts.begin(), lines.lineStarts.end(), offset);
  const auto line = static_cast<std::uint32_t>(after - lines.lineStarts.begin() - 1);
  const std::string_view text = lineText(lines, line);
  const std::size_t within = std::min(offset - lines.lineStarts[line], text.size());
  return {line, columnsOf(text.substr(0, within), encoding)};
}

std::optional<std::string> pathOfUri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme))
    return std::nullopt;
  uri.remove_prefix(scheme.size());
  // file://host/path: only the local host is ours.
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost")
    return std::nullopt;
  uri.remove_prefix(slash);
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // A % without two hex digits after it stays as it is. Decoded bytes skip the test below, so
    // %23 puts a # into the path while a bare # ends it.
    if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
        hexValue(uri[i + 2]) >= 0) {
      path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
      i += 2;
      continue;
    }
    if (uri[i] == '?' || uri[i] == '#')
      break;
    path += uri[i];
  }
  // A decoded %00 would cut the path short wherever it is handed on as a C string.
  if (path.find('\0') != std::string::npos)
    return std::nullopt;
  // Different spellings of one path, such as /a/./b and /a/b, come out the same, and the server
  // looks documents up by this path.
  return normalPath(path, "/");
}

std::string uriOfPath(std::string_view path) {
  constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : path) {
    // Unsigned, because isalnum is undefined for most negative values and the digits are indexed
    // by its halves. Each byte is written by itself: a space gives %20.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
      continue;
    }
    uri += '%';
    uri += hexDigits[byte >> 4];
    uri += hexDigits[byte & 0xF];
  }
  return uri;
}

std::string normalPath(std::string_view path, std::string_view folder) {
  std::string joined = path.starts_with('/') ? std::string(path)
                                             : std::string(folder) + "/" + std::string(path);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".")
      continue;
    // Works on the text alone, without looking at links on disk, and has no effect at the root.
    // "../x" in "/a/b" gives "/a/x", and "/../x" gives "/x".
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string normal;
  for (std::string_view part : parts) {
    normal += '/';
    normal.append(part);
  }
  return normal.empty() ? "/" : normal;
}

std::string folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0)
    return "/";
  return std::string(path.substr(0, slash));
}

std::string baseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Covers the line without its line end; a line past the last one gives an empty range at column 0.
Range lineRange(const TextLines& lines, std::uint32_t line, PositionEncoding encoding) {
  return {{line, 0}, {line, columnsOf(lineText(lines, line), encoding)}};
}
