// SPDX-License-Identifier: MIT
#pragma once
// zarvo-dev lsp, the language server: LSP messages on standard input, the
// answers and diagnostics on standard output, until exit. Every compile
// and every lint runs in a child process, because zarvo's error path ends
// the process.

#include <string_view>

// Serves until the exit notification or the end of the input, naming itself
// by the version; its exit code.
int runLanguageServer(std::string_view version);
