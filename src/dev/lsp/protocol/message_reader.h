// SPDX-License-Identifier: MIT
#pragma once
// The framing of LSP messages: a Content-Length header block, then the body.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The largest message body taken; a longer one is skipped and answered -32700.
constexpr std::size_t maxMessageBytes = 64u << 20;

// Bytes read from the client, cut into messages by their Content-Length.
// After bytes that frame no message the reader drops up to the next
// Content-Length line, which no JSON body can hold (its raw line end would
// be inside a string), so that one bad frame costs no later message.
struct MessageReader {
  std::string pending;          // bytes not yet taken
  std::size_t skipping = 0;     // bytes of an over-long body still to drop
  std::size_t bodyScanned = 0;  // bytes of the waiting body already looked through
  // A fault was told: bytes after it are its rest, dropped without a second
  // answer, up to a header line at the start of a line.
  bool dropping = false;
  bool atLineStart = true;  // the bytes dropped last ended a line
};

enum class ReadOutcome : std::uint8_t { message, malformed, incomplete };

struct ReadMessage {
  ReadOutcome outcome = ReadOutcome::incomplete;
  std::string body;     // the message's JSON text
  std::string problem;  // what was wrong with a malformed one
};

void feedBytes(MessageReader& reader, std::string_view bytes);
// The next message, a fault in the framing (told once, the bytes up to the
// next header dropped, so reading goes on there), or incomplete until more
// bytes come.
ReadMessage takeMessage(MessageReader& reader);
// The body last taken was no JSON, told as such: its Content-Length may
// have been too short, so bytes after it that start no header line are the
// rest of that body.
void bodyRejected(MessageReader& reader);
// The body with its Content-Length header.
std::string framedMessage(std::string_view body);
