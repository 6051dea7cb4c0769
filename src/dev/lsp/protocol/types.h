// SPDX-License-Identifier: MIT
#pragma once
// The protocol's values as the features give them, free of the wire format:
// protocol_json turns them into LSP's JSON, numbers of the protocol and all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class PositionEncoding : std::uint8_t { utf16, utf8 };

// A line and a column in the negotiated encoding, both from 0.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

struct Range {
  Position start;
  Position end;
};

struct Location {
  std::string uri;
  Range range;
};

enum class Severity : std::uint8_t { error = 1, warning = 2 };

// Another place a diagnostic points at, with what it is there.
struct RelatedInformation {
  Location location;
  std::string message;
};

struct Diagnostic {
  Range range;
  Severity severity = Severity::error;
  std::optional<std::string> codeText;  // lint's class
  std::optional<int> codeNumber;        // zarvo's error number
  std::string source;                   // the tool that found it
  std::string message;
  std::vector<RelatedInformation> related;  // written only when there is some
};

// A hover's text, in Markdown.
struct Hover {
  std::string markdown;
};

enum class SymbolKind : std::uint8_t { namespaceSymbol = 3, function = 12 };

struct DocumentSymbol {
  std::string name;
  std::string detail;
  SymbolKind kind = SymbolKind::function;
  Range range;
  Range selectionRange;
};

enum class CompletionKind : std::uint8_t { snippet, variable, function };

// A completion that replaces `range` of a line with `newText`.
struct CompletionItem {
  std::string label;
  std::string detail;
  std::string documentation;  // Markdown
  std::string filterText;
  Range range;
  std::string newText;
  CompletionKind kind = CompletionKind::snippet;
  bool snippet = false;  // newText has placeholders (${1:text})
  std::string sortText;  // the order among the items, when not by label
};

// Semantic tokens, five numbers each as LSP relates them: line and start
// from the token before, length, kind, modifiers.
struct SemanticTokens {
  std::vector<std::uint32_t> data;
};

struct CompletionList {
  std::vector<CompletionItem> items;  // never incomplete
};
