// SPDX-License-Identifier: MIT
#pragma once
// The documents open in the editor, what their last checks found, and the
// settings the client gave. The features work on it; the protocol layer
// owns one and publishes what its checks found.

#include "dev/lsp/features/assembly_check.h"
#include "dev/lsp/features/definition_check.h"
#include "dev/lsp/features/source_check.h"
#include "dev/lsp/protocol/text_positions.h"
#include "dev/lsp/protocol/types.h"
#include "dev/running/isolated_run.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class DocumentKind : std::uint8_t { definition, source, other };

// A document open in the editor, and what its last check found.
struct Document {
  std::string uri;
  std::string path;  // normal path
  TextLines lines;
  DocumentKind kind = DocumentKind::other;
  bool dirty = true;                          // changed since its last check
  std::optional<SourceTrace> trace;           // a source's compile
  std::optional<DefinitionReport> report;     // a definition's lint and rules
  std::vector<AssemblerMessage> assembly;     // NASM's messages, when it is asked
};

class Workspace {
public:
  std::map<std::string, std::unique_ptr<Document>> documents;  // by normal path
  PositionEncoding encoding = PositionEncoding::utf16;
  std::uint32_t debounceMilliseconds = 0;  // quiet time before changes are checked
  bool assemble = false;                   // run NASM on sources that compile
  RunLimits limits;

  Document* documentAt(const std::string& path) const;
  // The open document's text, else the disk's.
  std::optional<TextLines> fileText(const std::string& path) const;
  // The whole line of a file, as the client has the file.
  Location lineLocation(const std::string& path, std::uint32_t line) const;
  // What the children read in place of the disk: the editor's texts.
  OverlayLookup overlay() const;

  // Checks the document again if it changed; its diagnostics are then due.
  void check(Document& document);
  // Every changed document, definitions first.
  void checkChanged();
  bool anyChanged() const;
  // The documents checked since the last call, in the order of their checks.
  std::vector<Document*> takeChecked();

  Document& open(const std::string& uri, const std::string& path, std::string text);
  // The document's text was edited.
  void changed(Document& document);
  void close(std::string path);
  // The statements the definition (normal path) accepts at the start of a
  // source line, made again only when its text changed.
  const std::vector<StatementSnippet>& snippetsOf(const std::string& definitionPath);

  // The open sources that read the file get checked again.
  void markUsers(const std::string& path);
  // A file on disk changed, or a setting: every source is checked again.
  void markEverySource();

private:
  DocumentKind kindOf(const std::string& path) const;
  std::vector<Document*> checked_;
  struct Snippets {
    std::string text;  // of the definition they were made from
    std::vector<StatementSnippet> list;
  };
  std::map<std::string, Snippets> snippets_;
};
