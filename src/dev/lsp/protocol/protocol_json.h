// SPDX-License-Identifier: MIT
#pragma once
// The typed protocol values as LSP's JSON, and the positions of requests.

#include "dev/lsp/protocol/json_access.h"
#include "dev/lsp/protocol/types.h"

#include <optional>
#include <vector>

Json toJson(const Range& range);
Json toJson(const Location& location);
Json toJson(const Diagnostic& diagnostic);
Json toJson(const Hover& hover);
Json toJson(const DocumentSymbol& symbol);
Json toJson(const CompletionList& list);
Json toJson(const SemanticTokens& tokens);
// A list as a JSON array, an absent value as null.
template <typename Value> Json toJson(const std::vector<Value>& values) {
  Json array = Json::array();
  for (const Value& value : values)
    array.push_back(toJson(value));
  return array;
}
template <typename Value> Json toJson(const std::optional<Value>& value) {
  return value ? toJson(*value) : Json(nullptr);
}

// The "position" member of a request's parameters; 0, 0 where it is missing.
Position positionOf(const Json& params);
// The "range" member of a request's parameters, when it has one.
std::optional<Range> rangeOf(const Json& params);
