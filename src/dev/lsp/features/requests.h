// SPDX-License-Identifier: MIT
#pragma once
// The answers to requests on an open document, checked first: hover, go to
// definition, references, the outline and completion. Nothing where
// nothing is found.

#include "dev/lsp/features/workspace.h"
#include "dev/lsp/protocol/types.h"

#include <optional>
#include <string>
#include <vector>

std::optional<Hover> hoverAt(Workspace& workspace, Document& document, Position position);
std::optional<Location> definitionAt(Workspace& workspace, Document& document, Position position);
std::vector<Location> referencesAt(Workspace& workspace, Document& document, Position position,
                                   bool withDeclaration);
std::vector<DocumentSymbol> documentSymbols(const Workspace& workspace, const Document& document);
CompletionList completionAt(Workspace& workspace, const Document& document, Position position);

// ---- source_features.cpp ----

// The legend's token types, in the order semanticTokensOf numbers them; its
// one modifier is "declaration".
std::vector<std::string> semanticTokenTypes();
// What each byte of a source (by its rules) or of a definition (by its
// lines' forms) is; on the lines of `range` only when one is given.
SemanticTokens semanticTokensOf(const Workspace& workspace, const Document& document,
                                std::optional<Range> range);
// In a source: at the start of a line the statements its language accepts,
// as snippets; in a capture that names a variable or a procedure, the names
// the program declared above.
CompletionList sourceCompletionAt(Workspace& workspace, const Document& document,
                                  Position position);
