// SPDX-License-Identifier: MIT
#include "dev/lsp/protocol/message_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// A header block longer than this without its blank line is no header.
constexpr std::size_t maxHeaderBytes = 8192;

bool equalsIgnoringCase(std::string_view one, std::string_view other) {
  return one.size() == other.size() &&
         std::equal(one.begin(), one.end(), other.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Where the header block ends (just past its blank line) and where that
// blank line starts; lines end in CR LF, or in LF from lenient clients.
std::optional<std::pair<std::size_t, std::size_t>> headerEnd(std::string_view bytes) {
  std::size_t lineStart = 0;
  while (lineStart < bytes.size()) {
    const std::size_t newline = bytes.find('\n', lineStart);
    if (newline == std::string_view::npos)
      return std::nullopt;
    std::string_view line = bytes.substr(lineStart, newline - lineStart);
    if (line.empty() || line == "\r")
      return std::make_pair(newline + 1, lineStart);
    lineStart = newline + 1;
  }
  return std::nullopt;
}

// The Content-Length of a header block, or why there is none.
std::optional<std::size_t> contentLength(std::string_view headers, std::string& problem) {
  std::optional<std::size_t> length;
  std::size_t lineStart = 0;
  while (lineStart < headers.size()) {
    std::size_t newline = headers.find('\n', lineStart);
    if (newline == std::string_view::npos)
      newline = headers.size();
    std::string_view line = headers.substr(lineStart, newline - lineStart);
    lineStart = newline + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      problem = "a header line without ':'";
      return std::nullopt;
    }
    if (!equalsIgnoringCase(trimmed(line.substr(0, colon)), "Content-Length"))
      continue;
    std::string_view value = trimmed(line.substr(colon + 1));
    if (value.empty() || value.size() > 12 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      problem = "Content-Length is not a number";
      return std::nullopt;
    }
    length = std::stoull(std::string(value));
  }
  if (!length)
    problem = "no Content-Length header";
  return length;
}

ReadMessage malformed(std::string problem) {
  ReadMessage message;
  message.outcome = ReadOutcome::malformed;
  message.problem = std::move(problem);
  return message;
}

}  // namespace

void feedBytes(MessageReader& reader, std::string_view bytes) {
  const std::size_t dropped = std::min(reader.skipping, bytes.size());
  reader.skipping -= dropped;
  bytes.remove_prefix(dropped);
  reader.pending.append(bytes);
}

ReadMessage takeMessage(MessageReader& reader) {
  std::string& pending = reader.pending;
  // Blank lines between messages are no header block.
  const std::size_t start = pending.find_first_not_of("\r\n");
  if (start == std::string::npos) {
    pending.clear();
    return {};
  }
  pending.erase(0, start);
  const auto end = headerEnd(pending);
  if (!end) {
    if (pending.size() <= maxHeaderBytes)
      return {};
    pending.clear();
    return malformed("a header block without its end");
  }
  std::string problem;
  const std::optional<std::size_t> length =
      contentLength(std::string_view(pending).substr(0, end->second), problem);
  if (!length) {
    pending.erase(0, end->first);
    return malformed(problem);
  }
  if (*length > maxMessageBytes) {
    pending.erase(0, end->first);
    const std::size_t dropped = std::min(*length, pending.size());
    pending.erase(0, dropped);
    reader.skipping = *length - dropped;
    return malformed("a message of " + std::to_string(*length) + " bytes is too long");
  }
  if (pending.size() - end->first < *length)
    return {};
  ReadMessage message;
  message.outcome = ReadOutcome::message;
  message.body = pending.substr(end->first, *length);
  pending.erase(0, end->first + *length);
  return message;
}

std::string framedMessage(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}
