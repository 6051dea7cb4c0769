// SPDX-License-Identifier: MIT
#pragma once
// A source's compile as the features need it, told by the child that runs it
// in compact records and read once by the server into typed values. The
// child writes each record into a shared mapping of its output as the event
// happens, so a child killed at the time bound has still told everything up
// to the statement it was running.

#include "dev/analysis/source_tokens.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The child's work: compiles `name` in the folder it works in, watched, and
// writes the records on standard output. Returns the exit code.
int recordCompile(const std::string& name);

enum class WriteStream : std::uint8_t { code, data, none };
std::string_view streamName(WriteStream stream);

// One rule that took a statement.
struct TracedRule {
  std::uint32_t definition = 0;  // index in CompileRecords::files
  std::uint32_t line = 0;        // its pattern line, from 1
  std::string_view pattern;
};

// One statement a rule took, with the lines written while it was the last
// one started.
struct TracedStatement {
  std::uint32_t source = 0;  // index in CompileRecords::files
  std::uint32_t line = 0;    // from 1; a generated statement has its source line's
  std::uint32_t depth = 0;   // 0 for a source line's statements, +1 per generation
  std::uint32_t rule = 0;    // index in CompileRecords::rules
  std::string_view text;
  std::uint32_t firstCapture = 0;  // in CompileRecords::captures
  std::uint32_t captureCount = 0;
  std::uint32_t firstWrite = 0;    // in CompileRecords::writes
  std::uint32_t writeCount = 0;
  std::optional<std::uint32_t> included;  // the file an include in its body started
};

struct TracedWrite {
  WriteStream stream = WriteStream::code;
  std::string_view text;
};

// The error that ended a compile.
struct TracedError {
  bool runtime = false;
  int number = 0;
  std::string source;  // a compile error's file, as the compile named it
  std::uint32_t line = 0;
  std::string statement;
  std::string message;  // catalog text, run-time report, or why it stopped
  std::vector<std::string> chain;  // what generated or read the statement, innermost first
  std::vector<std::string> notes;  // what generated a statement no rule takes, outermost first
  struct Closest {
    std::string definition;
    std::uint32_t ruleLine = 0;
    std::string pattern;
    std::uint32_t stoppedAt = 0;
  };
  std::vector<Closest> closest;
  std::string missingName;
  std::uint32_t mainLine = 0;  // the line of the compiled file it belongs to (an include's), from 1
};

// Everything a compile told, its texts pointing into `bytes`.
struct CompileRecords {
  std::shared_ptr<const std::string> bytes;
  std::vector<std::string_view> files;  // sources and definitions, as the compile named them
  std::vector<TracedRule> rules;
  std::vector<TracedStatement> statements;  // in the order rules took them
  std::vector<std::string_view> captures;
  std::vector<TracedWrite> writes;
  std::vector<std::uint32_t> included;  // files the compile started reading, in order
  std::optional<TracedError> error;
  // What each byte of the main source is, and the names it declared, as the
  // compile got so far (nothing when it was killed).
  std::vector<SourceToken> tokens;
  std::vector<DeclaredName> names;

  std::string_view fileOf(std::uint32_t index) const {
    return index < files.size() ? files[index] : std::string_view();
  }
};

// Reads the records up to the first one that is cut or unknown, as a child
// killed while writing leaves them.
CompileRecords readCompileRecords(std::string bytes);

// The child's work for completion: the statements the definition `name`
// accepts at the start of a source line, as records.
int recordSnippets(const std::string& name);
std::vector<StatementSnippet> readSnippetRecords(std::string_view bytes);
