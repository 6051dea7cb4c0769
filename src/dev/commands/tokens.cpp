// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/analysis/source_tokens.h"
#include "dev/commands/option_reader.h"

// Takes exactly one FILE operand and no options, and leaves the work and the exit code to
// runTokens.
extern const char tokensUsage[] =
    "Usage: zarvo-dev tokens FILE\n"
    "Prints the classes of FILE's bytes as one JSON line, as the language\n"
    "server colours them: a source by the rules that take its statements,\n"
    "a definition (FILE ending in .def) by its lines' forms. The playground\n"
    "colours its editors with it. Exit code: zarvo's.\n";

int tokensCommand(const std::vector<std::string>& arguments) {
  const std::optional<ReadArguments> read =
      readArguments({.command = "tokens", .options = {}}, arguments,
                    [](std::string_view, const std::string&) -> std::optional<std::string> {
                      // The table is empty, so no option can get here; the handler only fills the
                      // reader's parameter.
                      return std::nullopt;
                    });
  if (!read)
    return 2;
  // No operand and several are refused alike, which also makes the index 0 below valid.
  if (read->operands.size() != 1)
    return usageError("tokens", "give one FILE");
  return runTokens(read->operands[0]);
}
