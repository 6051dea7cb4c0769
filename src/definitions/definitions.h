#pragma once
// Definition files, the table of loaded definitions, and the statement matcher.

#include "state/compiler_state.h"

#include <string>
#include <string_view>

// ---- definition_loader.cpp ----

// The extension of a source name: from the last "." of its file-name part,
// dot included; empty when that part has no dot.
std::string sourceExtension(std::string_view name);
// The rules for a source file, loading its definition on first use (error 4
// for no extension or a fifth extension).
const RuleSet* selectDefinition(std::string_view name);
// Reads a definition file; its header lines are left in pendingHeader.
std::unique_ptr<RuleSet> loadDefinition(std::string_view name);
// Builds the first-character index of a rule set from its rules.
void indexRules(RuleSet& rules);

// ---- statement_matcher.cpp ----

// Matches the statement against one rule; on a match the captures are left in
// the list (element 0 is the head).
bool matchRule(std::string_view statement, std::string_view pattern, CaptureList& captures);
// Works out where the pattern's captures open, for matchPrepared.
PreparedPattern preparePattern(std::string_view pattern);
// matchRule with the pattern prepared.
bool matchPrepared(std::string_view statement, std::string_view pattern,
                   const PreparedPattern& prepared, CaptureList& captures);
// The first rule that matches the statement, with its captures; error 5 when none does.
const Rule& matchStatement(std::string_view statement, const RuleSet& rules,
                           CaptureList& captures);
