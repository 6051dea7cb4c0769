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
struct MessageReader {
  std::string pending;        // bytes not yet taken
  std::size_t skipping = 0;   // bytes of an over-long body still to drop
};

enum class ReadOutcome : std::uint8_t { message, malformed, incomplete };

struct ReadMessage {
  ReadOutcome outcome = ReadOutcome::incomplete;
  std::string body;     // the message's JSON text
  std::string problem;  // what was wrong with a malformed one
};

void feedBytes(MessageReader& reader, std::string_view bytes);
// The next message, a malformed header block (dropped, so reading goes on
// after it), or incomplete until more bytes come.
ReadMessage takeMessage(MessageReader& reader);
// The body with its Content-Length header.
std::string framedMessage(std::string_view body);
