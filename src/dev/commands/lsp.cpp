// SPDX-License-Identifier: MIT
#include "dev/commands/commands.h"

#include "dev/commands/option_reader.h"
#include "dev/lsp/protocol/server.h"

// Checks the arguments of `zarvo-dev lsp` and starts the language server with devBuild as its
// build number. The handler ignores --stdio, so giving it changes nothing.
extern const char lspUsage[] =
    "Usage: zarvo-dev lsp [--stdio]\n"
    "Runs the language server for definition files and the programs written in\n"
    "them: LSP 3.17 on standard input and output (docs/zarvo-dev.md tells how\n"
    "to set up Neovim, Emacs and Vim). It compiles the editor's unsaved text in\n"
    "child processes, 2 seconds each at most, and writes no file in your folders;\n"
    "NASM runs only when the client turns the \"nasm\" setting on.\n"
    "Exit code: 0 after shutdown and exit (or the end of the input), 1 on exit\n"
    "or the end of the input without shutdown, 2 bad usage.\n";

namespace {
// The server speaks on standard input and output only, which --stdio names.
constexpr OptionSpec lspOptions[] = {{.name = "--stdio"}};
}  // namespace

int lspCommand(const std::vector<std::string>& arguments) {
  // onlyOptions makes the reader treat every argument as an option, a plain word and `--` too. No
  // operand can come back, so none are checked here: `lsp x` has already failed with unknown
  // argument 'x'.
  const std::optional<ReadArguments> read =
      readArguments({.command = "lsp", .options = lspOptions, .onlyOptions = true}, arguments,
                    [](std::string_view, const std::string&) { return std::nullopt; });
  if (!read)
    return 2;
  return runLanguageServer(devBuild);
}
