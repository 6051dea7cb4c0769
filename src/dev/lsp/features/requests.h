// SPDX-License-Identifier: MIT
#pragma once
// The answers to requests on an open document, checked first: hover, go to
// definition, references, the outline and completion. Nothing where
// nothing is found.

#include "dev/lsp/features/workspace.h"
#include "dev/lsp/protocol/types.h"

#include <optional>
#include <vector>

std::optional<Hover> hoverAt(Workspace& workspace, Document& document, Position position);
std::optional<Location> definitionAt(Workspace& workspace, Document& document, Position position);
std::vector<Location> referencesAt(Workspace& workspace, Document& document, Position position,
                                   bool withDeclaration);
std::vector<DocumentSymbol> documentSymbols(const Workspace& workspace, const Document& document);
CompletionList completionAt(const Workspace& workspace, const Document& document,
                            Position position);
