// SPDX-License-Identifier: MIT
// Input: the bytes a client sends the language server, fed to its message
// reader in pieces whose sizes the first byte chooses. Each message is
// parsed as the server parses it, and the texts and positions in it go
// through the document functions the server puts them through.
#include "dev/lsp/protocol/json_access.h"
#include "dev/lsp/protocol/message_reader.h"
#include "dev/lsp/protocol/text_positions.h"

#include <cstdlib>

namespace {

void checkDocumentFunctions(const Json& message) {
  const Json* params = member(message, "params");
  if (params == nullptr)
    return;
  const Json* document = member(*params, "textDocument");
  if (document == nullptr)
    return;
  if (const std::optional<std::string> uri = stringMember(*document, "uri"))
    if (const std::optional<std::string> path = pathOfUri(*uri))
      if (path->empty() || (*path)[0] != '/')
        std::abort();
  const std::optional<std::string> text = stringMember(*document, "text");
  if (!text)
    return;
  TextLines lines;
  setText(lines, *text);
  const Position position = {
      static_cast<std::uint32_t>(integerMember(*params, "line").value_or(0)),
      static_cast<std::uint32_t>(integerMember(*params, "character").value_or(0))};
  for (PositionEncoding encoding : {PositionEncoding::utf8, PositionEncoding::utf16}) {
    const std::size_t offset = byteOffset(lines, position, encoding);
    if (offset > lines.text.size())
      std::abort();
    // A position made from an offset leads back to that offset.
    const Position back = positionAt(lines, offset, encoding);
    if (byteOffset(lines, back, encoding) != offset)
      std::abort();
    // A clamped position is in the text, and clamping it again keeps it.
    const Position clamped = clampedPosition(lines, position, encoding);
    if (clamped.line >= lines.lineStarts.size() ||
        clamped.column > columnsOf(lineText(lines, clamped.line), encoding) ||
        byteOffset(lines, clamped, encoding) != offset ||
        clampedPosition(lines, clamped, encoding).column != clamped.column)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::size_t piece = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  MessageReader reader;
  while (!input.empty()) {
    feedBytes(reader, input.substr(0, piece));
    input.remove_prefix(std::min(piece, input.size()));
    for (;;) {
      ReadMessage message = takeMessage(reader);
      if (message.outcome == ReadOutcome::incomplete)
        break;
      if (message.outcome == ReadOutcome::malformed)
        continue;
      const Json parsed = parseMessage(message.body);
      if (parsed.is_discarded()) {
        bodyRejected(reader);
        continue;
      }
      checkDocumentFunctions(parsed);
      dumpJson(parsed);
    }
  }
  return 0;
}
