// SPDX-License-Identifier: MIT
#pragma once
// What every child process of zarvo-dev shares, whether it execs a program
// (child_process) or runs on as a forked copy (isolated_run): waiting for
// its end up to a deadline, and reading back the files it leaves.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The child's wait status once it ended; nullopt when the deadline came
// first and it still runs. A child already reaped elsewhere counts as
// ended with status 0, its status being gone.
std::optional<int> waitUntil(pid_t child, std::chrono::steady_clock::time_point deadline);
// Waits for the child's end, however long it takes.
void reap(pid_t child);
// Everything the descriptor's file holds, from its start whatever its offset.
std::string readAll(int descriptor);
// Writes all the bytes at the descriptor's offset; false when it stops short.
bool writeAll(int descriptor, std::string_view bytes);

// The whole of a file this program made or reads back from a child (a
// scratch file, a kept one); nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);
// Writes a scratch file of this program's own whole, in place; false on a
// failure. Files a user names go through the platform's writeWholeOutput.
bool writeScratchFile(const std::string& path, std::string_view bytes);
