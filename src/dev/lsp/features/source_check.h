// SPDX-License-Identifier: MIT
#pragma once
// A source's compile, in a child with limits reading the editor's unsaved
// texts, kept as the typed records the child told: read once, then asked by
// line.

#include "dev/lsp/features/compile_records.h"
#include "dev/running/isolated_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SourceTrace {
  std::string folder;                      // where the compile ran
  std::string name;                        // the source's file name in it
  CompileRecords compile;
  std::optional<TracedError> error;
  std::vector<std::string> filesUsed;      // normal paths of definitions and includes
  // The statements of the source's own lines (generated ones too), by line.
  std::vector<std::uint32_t> byLine;

  // The statements of one line of the source, in the order they ran.
  std::vector<const TracedStatement*> statementsOn(std::uint32_t line, bool generatedToo) const;
  std::string_view fileOf(std::uint32_t index) const { return compile.fileOf(index); }
  const TracedRule& ruleOf(const TracedStatement& statement) const {
    return compile.rules[statement.rule];
  }
};

// Compiles the source (normal path) in a child.
SourceTrace traceSource(const std::string& path, const RunLimits& limits,
                        const OverlayLookup& lookup);
// "0.3", "2": a bound in milliseconds as seconds, for what a stop says.
std::string secondsText(std::uint32_t milliseconds);
