// SPDX-License-Identifier: MIT
#pragma once
// The narrow interface of the core for the tools of zarvo-dev (lint, trace,
// why, the language server): a loaded definition as a list of rules, its
// outline, the first rule that takes a statement, and the table of
// body-line forms; from definitions.h the loader (sourceExtension,
// loadDefinitionLines), the matcher and literalPrefix. They never see the
// rule index's own structures.

#include "definitions/body_forms.h"
#include "definitions/definitions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A loaded definition as a tool reads it; the rules it refers to outlive it.
class DefinitionView {
public:
  DefinitionView() = default;
  explicit DefinitionView(const RuleSet* loaded) : loaded_(loaded) {}

  // The definition file's name as it was opened.
  const std::string& name() const { return loaded_->name; }
  // The rules in file order; the first that matches a statement takes it.
  const std::vector<Rule>& rules() const { return loaded_->rules; }
  // For running the engine on these rules (lint follows bodies with it).
  const RuleSet* forEngine() const { return loaded_; }

private:
  const RuleSet* loaded_ = nullptr;
};

// A definition a tool loaded from its lines, kept while it lives.
class LoadedDefinition {
public:
  LoadedDefinition() = default;
  // Loads it as the compiler does (run-time errors go where the compiler's go).
  LoadedDefinition(std::string_view name, const std::vector<std::string>& lines);

  DefinitionView view() const { return DefinitionView(loaded_.get()); }
  const std::vector<Rule>& rules() const { return loaded_->rules; }

private:
  std::unique_ptr<RuleSet> loaded_;
};

// What an editor shows of a definition: where the header ends and each rule
// with its line, pattern and body, as the loader read them.
struct DefinitionOutline {
  std::uint32_t headerEnd = 0;  // the "/." line that ends the header, from 1; 0 for none
  std::vector<Rule> rules;      // line, pattern and body of each (nothing prepared)
};
DefinitionOutline outlineDefinition(std::string_view name);

// Finds the first rule that takes a statement from the rule index, trying
// only rules that can: those whose literal prefix the statement starts with
// (the index's tree) and those whose longest literal run it holds.
struct RuleFinder {
  DefinitionView rules;
  std::vector<bool> treeRule;  // per rule: found through the tree of prefixes
  std::vector<std::vector<std::uint32_t>> treeRules;  // per tree node: its rules found so
  std::unordered_map<std::string, std::vector<std::uint32_t>> byRun;  // rules by longest run
  std::vector<std::size_t> runLengths;    // the lengths of byRun's keys, ascending
  std::vector<std::uint32_t> withoutRun;  // rules with no literal text, tried always
};
RuleFinder makeRuleFinder(const DefinitionView& rules);
// The index of the first rule before `before` that takes the statement, its
// captures left in the list; none when no such rule does.
std::optional<std::size_t> firstRuleTaking(const RuleFinder& finder, std::string_view statement,
                                           std::size_t before, CaptureList& captures);

// Rules made of patterns alone, as an outline gives them, with their index.
class PatternRules {
public:
  explicit PatternRules(const std::vector<std::string>& patterns);
  // The index of the first pattern that takes the statement, as a compile would choose.
  std::optional<std::size_t> firstTaking(std::string_view statement) const;

private:
  std::unique_ptr<RuleSet> loaded_;
  RuleFinder finder_;
};
