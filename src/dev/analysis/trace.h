// SPDX-License-Identifier: MIT
#pragma once
// trace: every statement of a compile as it runs.

#include <string>

// The environment variable by which a command asks its trace child to write
// the notes of a generated statement no rule takes, after an error 5, into the file it names.
constexpr const char* notesFileVariable = "ZARVO_DEV_NOTES_FILE";

// Starts a run as zarvo does, but with streams whose lines are thrown away:
// nothing is left on disk.
void beginDiscardedRun();
// What `zarvo-dev trace` was asked to do.
struct TraceRequest {
  std::string source;  // as given
  bool json = false;   // JSON Lines instead of text
};
// Compiles the source, tracing it; zarvo's exit code.
int runTrace(const TraceRequest& request);
