// SPDX-License-Identifier: MIT
#include "dev/lsp/analysis_lines.h"
#include "dev/lsp/features/definition_help.h"
#include "dev/lsp/protocol/json_access.h"
#include "dev/lsp/protocol/message_reader.h"
#include "dev/lsp/protocol/text_positions.h"

#include <gtest/gtest.h>

namespace {

// What the reader makes of the bytes, fed at once: "M:body" per message,
// "X" per malformed block, in order.
std::string readAll(std::string_view bytes) {
  MessageReader reader;
  feedBytes(reader, bytes);
  std::string seen;
  for (;;) {
    ReadMessage message = takeMessage(reader);
    if (message.outcome == ReadOutcome::incomplete)
      return seen;
    seen += message.outcome == ReadOutcome::message ? "M:" + message.body + " " : "X ";
  }
}

TEST(MessageReader, CutsMessagesAndSkipsBadHeaderBlocks) {
  const struct {
    const char* bytes;
    const char* seen;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}", "M:{} "},
      {"content-length:2\r\nContent-Type: x\r\n\r\n{}Content-Length: 1\r\n\r\n1", "M:{} M:1 "},
      {"Content-Length: 2\n\n{}", "M:{} "},
      {"Content-Length: 3\r\n\r\n{}", ""},
      {"Content-Type: x\r\n\r\nContent-Length: 2\r\n\r\n[]", "X M:[] "},
      {"Content-Length: -1\r\n\r\nContent-Length: 2\r\n\r\n[]", "X M:[] "},
      {"garbage\r\n\r\nContent-Length: 2\r\n\r\n[]", "X M:[] "},
      {"\r\n\r\nContent-Length: 0\r\n\r\n", "M: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.seen, readAll(c.bytes));
  }
}

// What the reader makes of the bytes fed in pieces of `piece` bytes, as the
// server reads them: "M:body" per message, "N:body" per body that is no
// JSON (told to the reader, as the server does), "X" per fault told.
std::string readInPieces(std::string_view bytes, std::size_t piece) {
  MessageReader reader;
  std::string seen;
  for (std::size_t fed = 0;;) {
    ReadMessage message = takeMessage(reader);
    if (message.outcome == ReadOutcome::incomplete) {
      if (fed == bytes.size())
        return seen;
      feedBytes(reader, bytes.substr(fed, piece));
      fed = std::min(bytes.size(), fed + piece);
      continue;
    }
    if (message.outcome == ReadOutcome::malformed) {
      seen += "X ";
      continue;
    }
    const bool json = !parseMessage(message.body).is_discarded();
    seen += (json ? "M:" : "N:") + message.body + " ";
    if (!json)
      bodyRejected(reader);
  }
}

// Each bad frame is told once and costs no later message, however the bytes
// are cut into reads.
TEST(MessageReader, ResynchronisesAtTheNextHeaderAfterABadFrame) {
  const std::string good = "Content-Length: 2\r\n\r\n{}";
  const std::string bigLength = std::to_string(maxMessageBytes + 1);
  const struct {
    std::string bytes;  // sent before `good`
    const char* seen;
  } cases[] = {
      {"", "M:{} "},
      {"Content-Type: application/json\r\n\r\n{\"id\":1}", "X M:{} "},
      {"a stray line\r\n", "X M:{} "},
      {"a stray line\n\n", "X M:{} "},
      {"Content-Length: 2\r\r{}", "X M:{} "},
      {"Content-Length: 2\rContent-Type: x\r\r{}", "X M:{} "},
      {"Content-Length: 2\r\nContent-Type: x\r\r\n{}", "X M:{} "},
      // Shorter than its Content-Length: the next header inside it ends it.
      {"Content-Length: 40\r\n\r\n{\"id\":1}", "X M:{} "},
      // Longer: the rest after the cut is the same fault.
      {"Content-Length: 4\r\n\r\n{\"id\":1}", "N:{\"id M:{} "},
      {"Content-Length: " + bigLength + "\r\n\r\n{}", "X M:{} "},
      {"Content-Length: 999999999999999999999\r\n\r\n{}", "X M:{} "},
      {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "X M:{} "},
      {"Content-Length: 2\r\nX-Name: a\x01b\r\n\r\n{}", "X M:{} "},
      {std::string("\xff\x00\x01\x80garbage C c Content-Length:", 30), "X M:{} "},
      {"X-Long: " + std::string(9000, 'a'), "X M:{} "},
      {"Content-Type: x\r\n\r\nContent-Length: many\r\n\r\n", "X X M:{} "},
      {"Content-Length: 1\r\n\r\nxContent-Type: x\r\n\r\n", "N:x X M:{} "},
      // A body may hold the text of a header, escaped as JSON escapes it.
      {"Content-Length: 29\r\n\r\n[\"Content-Length: 2\\r\\n\\r\\n\"]", "M:[\"Content-Length: 2\\r\\n\\r\\n\"] M:{} "},
      {"\r\n\n\r\n", "M:{} "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    const std::string bytes = c.bytes + good;
    for (std::size_t piece : {bytes.size(), std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(c.seen, readInPieces(bytes, piece));
    }
  }
}

TEST(MessageReader, DropsTheBodyOfAnOverlongMessage) {
  MessageReader reader;
  feedBytes(reader, "Content-Length: " + std::to_string(maxMessageBytes + 4) + "\r\n\r\nab");
  EXPECT_EQ(takeMessage(reader).outcome, ReadOutcome::malformed);
  feedBytes(reader, std::string(maxMessageBytes, 'x'));
  feedBytes(reader, "cdContent-Length: 2\r\n\r\n{}");
  ReadMessage next = takeMessage(reader);
  EXPECT_EQ(next.outcome, ReadOutcome::message);
  EXPECT_EQ(next.body, "{}");
}

TEST(Positions, CountBytesOrUtf16UnitsOverAnyBytes) {
  // "a", e-acute (2 bytes), a tab, an emoji (4 bytes, 2 units), a stray 0xFF.
  TextLines lines;
  setText(lines, "x\r\na\xc3\xa9\t\xf0\x9f\x98\x80\xff;\rlast");
  ASSERT_EQ(lines.lineStarts.size(), 3u);
  EXPECT_EQ(lineText(lines, 1), "a\xc3\xa9\t\xf0\x9f\x98\x80\xff;");
  const struct {
    std::uint32_t column;
    PositionEncoding encoding;
    std::size_t byte;  // within line 1
  } cases[] = {
      {0, PositionEncoding::utf16, 0}, {2, PositionEncoding::utf16, 3},
      {3, PositionEncoding::utf16, 4}, {5, PositionEncoding::utf16, 8},
      {6, PositionEncoding::utf16, 9}, {99, PositionEncoding::utf16, 10},
      {3, PositionEncoding::utf8, 3},  {8, PositionEncoding::utf8, 8},
      {99, PositionEncoding::utf8, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const std::size_t offset = byteOffset(lines, {1, c.column}, c.encoding);
    EXPECT_EQ(offset, lines.lineStarts[1] + c.byte);
    const Position back = positionAt(lines, offset, c.encoding);
    EXPECT_EQ(back.line, 1u);
    EXPECT_EQ(byteOffset(lines, back, c.encoding), offset);
  }
}

TEST(Uris, MapToNormalPathsAndBack) {
  const struct {
    const char* uri;
    const char* path;
  } cases[] = {
      {"file:///a/b/prog.peb", "/a/b/prog.peb"},
      {"file:///a/b%20c/../d/./peb.def", "/a/d/peb.def"},
      {"file://localhost/x%C3%A9.peb", "/x\xc3\xa9.peb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(pathOfUri(c.uri), c.path);
    EXPECT_EQ(pathOfUri(uriOfPath(c.path)), c.path);
  }
  for (const char* refused : {"http://a/b", "file://host/a", "file:///a%00b", "file:"})
    EXPECT_FALSE(pathOfUri(refused)) << refused;
}

TEST(DefinitionHelp, TellsWhatBodyLinesAndCapturesAre) {
  EXPECT_NE(bodyLineHelp("  !a %1 %2").find("declares variable"), std::string::npos);
  EXPECT_NE(bodyLineHelp("&gj").find("innermost open label"), std::string::npos);
  EXPECT_NE(bodyLineHelp("&g").find("unknown control"), std::string::npos);
  EXPECT_NE(bodyLineHelp("+ mov ax, %1").find("substituting"), std::string::npos);
  const std::string pattern = "!(%v) := (%e)";
  EXPECT_NE(captureHelp("+ mov %2, %1", 10, pattern).find("capture 1 of the pattern, `(%v)`, ended by ` `"),
            std::string::npos);
  EXPECT_NE(captureHelp("+ mov %2, %1", 6, pattern).find("`(%e)`, at the end"), std::string::npos);
  EXPECT_NE(captureHelp("+ cmp %3d, 0", 6, pattern).find("size form"), std::string::npos);
  EXPECT_NE(captureHelp("+ %%", 2, pattern).find("a `%` sign"), std::string::npos);
  EXPECT_EQ(captureHelp("+ mov ax, bx", 4, pattern), "");
  EXPECT_EQ(generatedStatement(" !E .data %1"), ".data x");
  EXPECT_EQ(generatedStatement(" !E (%2)"), std::nullopt);
  EXPECT_EQ(generatedStatement(" !e %2"), std::nullopt);
}

// lint's JSON Lines as a run cut short leaves them: a last line cut at the
// output limit.
TEST(AnalysisLines, ReadsTheDefinitionChecksLinesAndSkipsBrokenOnes) {
  const DefinitionLines lines = readDefinitionLines(
      "{\"line\":3,\"class\":\"unused-capture\",\"text\":\"t\"}\n{\"header_end\":2}\n"
      "{\"rule\":3,\"pattern\":\"!a\",\"body\":1}\n{\"rule\":6,\"pattern\":\"!b\",\"bo");
  ASSERT_EQ(lines.findings.size(), 1u);
  EXPECT_EQ(lines.findings[0].kind, "unused-capture");
  EXPECT_EQ(lines.headerEnd, 2u);
  ASSERT_EQ(lines.rules.size(), 1u);
  EXPECT_EQ(lines.rules[0].bodyLines, 1u);
}

}  // namespace
