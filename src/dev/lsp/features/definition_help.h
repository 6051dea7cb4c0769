// SPDX-License-Identifier: MIT
#pragma once
// What a definition's lines mean, for hover, completion and go to definition.

#include "dev/lsp/features/definition_check.h"
#include "dev/lsp/protocol/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One or two lines on what a body line of this form does; empty for none.
std::string bodyLineHelp(std::string_view line);
// What "%N" (and its size form) at `column` of a body line stands for; empty
// when the column is on no "%" reference.
std::string captureHelp(std::string_view bodyLine, std::size_t column, std::string_view pattern);
// Example statements of the pattern and the earlier rules that take them.
std::string patternHelp(const DefinitionReport& report, const OutlineRule& rule);
// Completion items for a body line that begins with "!" or "&".
std::vector<CompletionItem> completionItems(std::string_view line, std::uint32_t lineNumber,
                                            std::uint32_t column, PositionEncoding encoding);
// The statement a "!E" line generates with a word in each capture; nothing
// for another line.
std::optional<std::string> generatedStatement(std::string_view bodyLine);
// The first rule that takes the statement, as a compile would choose.
const OutlineRule* ruleTaking(const DefinitionReport& report, std::string_view statement);
