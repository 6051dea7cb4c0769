// SPDX-License-Identifier: MIT
#include "dev/lsp/protocol/message_reader.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// A header block longer than this without its blank line is no header.
constexpr std::size_t maxHeaderBytes = 8192;
// A Content-Length line longer than this is none a client wrote.
constexpr std::size_t maxLengthLineBytes = 256;
constexpr std::string_view lengthName = "content-length";

// How far some bytes go towards a header: whole, cut off by the end of what
// came so far, or no header whatever follows.
enum class Scan : std::uint8_t { complete, incomplete, invalid };

bool isTokenByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isHeaderBlank(char c) { return c == ' ' || c == '\t'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isHeaderBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isHeaderBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view one, std::string_view other) {
  return one.size() == other.size() &&
         std::equal(one.begin(), one.end(), other.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// The end of the line whose value starts at `at`: CR LF, or LF from lenient
// clients; a CR alone or a control byte makes it no header line.
Scan lineEnd(std::string_view bytes, std::size_t at, std::size_t& next) {
  for (std::size_t i = at; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      next = i + 1;
      return Scan::complete;
    }
    if (c == '\r') {
      if (i + 1 == bytes.size())
        return Scan::incomplete;
      if (bytes[i + 1] != '\n')
        return Scan::invalid;
      next = i + 2;
      return Scan::complete;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      return Scan::invalid;
  }
  return Scan::incomplete;
}

// One "Name: value" line at `at`.
struct HeaderLine {
  Scan scan = Scan::invalid;
  std::string_view name;
  std::string_view value;
  std::size_t next = 0;  // where the line after it starts
};

HeaderLine headerLine(std::string_view bytes, std::size_t at) {
  HeaderLine line;
  std::size_t i = at;
  while (i < bytes.size() && isTokenByte(bytes[i]))
    ++i;
  const std::size_t nameEnd = i;
  while (i < bytes.size() && isHeaderBlank(bytes[i]))
    ++i;
  if (i == bytes.size()) {
    line.scan = Scan::incomplete;
    return line;
  }
  if (nameEnd == at || bytes[i] != ':')
    return line;
  line.scan = lineEnd(bytes, i + 1, line.next);
  if (line.scan != Scan::complete)
    return line;
  line.name = bytes.substr(at, nameEnd - at);
  std::size_t valueEnd = line.next - 1;
  if (valueEnd > i + 1 && bytes[valueEnd - 1] == '\r')
    --valueEnd;
  line.value = trimmed(bytes.substr(i + 1, valueEnd - i - 1));
  return line;
}

std::optional<std::size_t> lengthValue(std::string_view value) {
  if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), isDigit))
    return std::nullopt;
  std::size_t length = 0;
  for (char c : value)
    length = length * 10 + static_cast<std::size_t>(c - '0');
  return length;
}

// Whether a Content-Length line, the one header a message cannot do
// without, starts at `at`.
Scan lengthLineAt(std::string_view bytes, std::size_t at) {
  const std::string_view rest = bytes.substr(at, maxLengthLineBytes);
  const std::size_t compared = std::min(rest.size(), lengthName.size());
  if (!equalsIgnoringCase(rest.substr(0, compared), lengthName.substr(0, compared)))
    return Scan::invalid;
  // Decided at once where the name runs on, as in a run of garbage.
  if (rest.size() > lengthName.size() && !isHeaderBlank(rest[lengthName.size()]) &&
      rest[lengthName.size()] != ':')
    return Scan::invalid;
  const HeaderLine line = headerLine(rest, 0);
  if (line.scan != Scan::complete)
    return line.scan == Scan::incomplete && rest.size() < maxLengthLineBytes ? Scan::incomplete
                                                                            : Scan::invalid;
  return equalsIgnoringCase(line.name, lengthName) && lengthValue(line.value) ? Scan::complete
                                                                              : Scan::invalid;
}

// The first Content-Length line starting in [from, limit): where it is and
// whether it came whole; nullopt for none.
std::optional<std::pair<std::size_t, Scan>> nextLengthLine(std::string_view bytes,
                                                           std::size_t from, std::size_t limit) {
  for (std::size_t at = bytes.find_first_of("Cc", from); at < limit;
       at = bytes.find_first_of("Cc", at + 1)) {
    const Scan scan = lengthLineAt(bytes, at);
    if (scan != Scan::invalid)
      return std::make_pair(at, scan);
  }
  return std::nullopt;
}

// Where reading may start again after a fault, from `from` on: a
// Content-Length line anywhere, or any header line that starts a line.
struct ResyncPoint {
  std::size_t at = 0;
  Scan scan = Scan::invalid;  // incomplete: it may be one, once more bytes come
  bool lengthLine = false;
};

// Content-Length lines are looked for from `from`, other header lines from
// `linesFrom` on, past the lines of a block that had all but its length.
std::optional<ResyncPoint> nextResyncPoint(std::string_view bytes, std::size_t from,
                                           std::size_t linesFrom) {
  for (std::size_t at = from; at < bytes.size(); ++at) {
    const bool lineStart = bytes[at - 1] == '\n' && at >= linesFrom;
    if (!lineStart && bytes[at] != 'C' && bytes[at] != 'c') {
      const std::size_t next = bytes.find_first_of("Cc\n", at);
      if (next == std::string_view::npos)
        break;
      // After a line end its next byte is looked at, else the C itself.
      at = bytes[next] == '\n' ? next : next - 1;
      continue;
    }
    const Scan length = lengthLineAt(bytes, at);
    if (length != Scan::invalid)
      return ResyncPoint{at, length, true};
    const Scan line = lineStart ? headerLine(bytes, at).scan : Scan::invalid;
    if (line != Scan::invalid)
      return ResyncPoint{at, line, false};
  }
  return std::nullopt;
}

// The header block at the start of the bytes.
struct HeaderBlock {
  Scan scan = Scan::invalid;
  std::size_t end = 0;        // just past its blank line
  std::size_t length = 0;     // its Content-Length
  const char* problem = "";   // why it is invalid
  std::size_t resumeAt = 1;   // then where header lines may start again
  std::size_t lengthsFrom = 1;  // and Content-Length lines
};

HeaderBlock headerBlock(std::string_view bytes) {
  HeaderBlock block;
  std::optional<std::size_t> length;
  std::size_t at = 0;
  for (;;) {
    if (at > maxHeaderBytes) {
      block.problem = "a header block without its end";
      return block;
    }
    if (at == bytes.size() || (bytes[at] == '\r' && at + 1 == bytes.size())) {
      block.scan = Scan::incomplete;
      return block;
    }
    if (bytes[at] == '\n' || bytes.substr(at, 2) == "\r\n") {
      block.end = at + (bytes[at] == '\n' ? 1 : 2);
      break;
    }
    block.resumeAt = block.lengthsFrom = at + 1;
    const HeaderLine line = headerLine(bytes, at);
    if (line.scan == Scan::incomplete) {
      block.scan = bytes.size() > maxHeaderBytes ? Scan::invalid : Scan::incomplete;
      block.problem = "a header block without its end";
      return block;
    }
    if (line.scan == Scan::invalid) {
      block.problem = "a header line that is no 'Name: value' ended by CR LF";
      return block;
    }
    if (equalsIgnoringCase(line.name, lengthName)) {
      const std::optional<std::size_t> value = lengthValue(line.value);
      if (!value) {
        block.problem = "Content-Length is not a number";
        return block;
      }
      if (length && *length != *value) {
        block.problem = "two Content-Length headers that differ";
        return block;
      }
      length = value;
    }
    at = line.next;
  }
  if (!length) {
    // One may be glued to a line of garbage before it.
    block.lengthsFrom = 1;
    block.resumeAt = block.end;
    block.problem = "no Content-Length header";
    return block;
  }
  block.scan = Scan::complete;
  block.length = *length;
  return block;
}

ReadMessage malformed(std::string problem) {
  ReadMessage message;
  message.outcome = ReadOutcome::malformed;
  message.problem = std::move(problem);
  return message;
}

void dropFront(MessageReader& reader, std::size_t bytes) {
  reader.pending.erase(0, bytes);
  reader.bodyScanned = 0;
}

// Drops the bytes of an over-long body that have come; false while more are
// to come. A Content-Length line among them ends it: the body was shorter.
bool skipOverlongBody(MessageReader& reader) {
  const std::size_t region = std::min(reader.skipping, reader.pending.size());
  const auto found = nextLengthLine(reader.pending, 0, region);
  if (found && found->second == Scan::complete) {
    dropFront(reader, found->first);
    reader.skipping = 0;
    return true;
  }
  const std::size_t dropped = found ? found->first : region;
  dropFront(reader, dropped);
  reader.skipping -= dropped;
  return reader.skipping == 0;
}

// Bytes at the front that frame no message: told once, dropped up to the
// next Content-Length line or header line starting a line (kept when it has
// not come whole yet).
ReadMessage dropFault(MessageReader& reader, const HeaderBlock& block) {
  std::string& pending = reader.pending;
  const bool sameFault =
      reader.dropping && !(reader.atLineStart && headerLine(pending, 0).scan == Scan::complete);
  reader.dropping = true;
  // The header lines before the one at fault are no place to start again.
  const auto found = nextResyncPoint(pending, block.lengthsFrom, block.resumeAt);
  const std::size_t dropped = found ? found->at : pending.size();
  reader.atLineStart = (found && found->lengthLine && found->scan == Scan::complete) ||
                       pending[dropped - 1] == '\n';
  dropFront(reader, dropped);
  return sameFault ? ReadMessage{} : malformed(block.problem);
}

}  // namespace

void feedBytes(MessageReader& reader, std::string_view bytes) { reader.pending.append(bytes); }

ReadMessage takeMessage(MessageReader& reader) {
  std::string& pending = reader.pending;
  for (;;) {
    if (reader.skipping > 0 && !skipOverlongBody(reader))
      return {};
    // Blank lines between messages are no header block.
    const std::size_t start = pending.find_first_not_of("\r\n");
    if (start == std::string::npos) {
      // Only line ends between messages: nothing to keep.
      dropFront(reader, pending.size());
      return {};
    }
    if (start > 0)
      dropFront(reader, start);
    const HeaderBlock block = headerBlock(pending);
    if (block.scan == Scan::incomplete)
      return {};
    if (block.scan == Scan::invalid) {
      ReadMessage fault = dropFault(reader, block);
      if (fault.outcome == ReadOutcome::malformed)
        return fault;
      continue;
    }
    reader.dropping = false;
    if (block.length > maxMessageBytes) {
      dropFront(reader, block.end);
      reader.skipping = block.length;
      return malformed("a message of " + std::to_string(block.length) + " bytes is too long");
    }
    const std::size_t arrived = std::min(block.length, pending.size() - block.end);
    const auto header =
        nextLengthLine(pending, block.end + reader.bodyScanned, block.end + arrived);
    if (header && header->second == Scan::complete) {
      dropFront(reader, header->first);
      return malformed("the body is shorter than its Content-Length");
    }
    reader.bodyScanned = (header ? header->first : block.end + arrived) - block.end;
    // A Content-Length line still coming in the body is waited for: no JSON
    // body ends in the start of one.
    if (arrived < block.length || header)
      return {};
    ReadMessage message;
    message.outcome = ReadOutcome::message;
    message.body = pending.substr(block.end, block.length);
    dropFront(reader, block.end + block.length);
    return message;
  }
}

void bodyRejected(MessageReader& reader) {
  reader.dropping = true;
  // A header block right after it is a new message, not the body's rest.
  reader.atLineStart = true;
}

std::string framedMessage(std::string_view body) {
  std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  framed.append(body);
  return framed;
}
