// SPDX-License-Identifier: MIT
#pragma once
// What a document's last check found, as the diagnostics to publish: lint's
// findings and the loader's problem in a definition, the compile error and
// NASM's messages in a source, none in another file.

#include "dev/lsp/features/workspace.h"
#include "dev/lsp/protocol/types.h"

#include <vector>

std::vector<Diagnostic> diagnosticsOf(const Workspace& workspace, const Document& document);
