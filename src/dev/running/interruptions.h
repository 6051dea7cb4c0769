// SPDX-License-Identifier: MIT
#pragma once
// Stopping tidily on a signal: the children that run and the scratch
// folders made are known here, so that none is left behind.

#include <string>
#include <sys/types.h>

// From now on SIGINT, SIGTERM and SIGHUP (each unless the program started
// with it ignored) end the process tidily: the running child's process group
// gets SIGTERM, then SIGKILL after a short grace; the child is waited for,
// the scratch folders and an unfinished output are removed, and the process
// dies of the same signal. Call it before any thread is started: the signals
// are taken by a thread of its own.
void stopTidilyOnSignals();
// fork(), unless the process is stopping (then it waits to be ended); the
// child is then one of those stopped on a signal, until forgetChild. Any
// number of threads may each have children running at once. The child leads
// a process group of its own, is killed when the thread that started it
// ends, and no longer blocks the stopping signals.
pid_t startKnownChild();
// startKnownChild for a child that runs on as a copy of this process, with
// no exec: in the child, the process's children and scratch folders are
// none of its own, and the stopping signals are no longer blocked.
pid_t startKnownWorker();
// The child was waited for; a process that is stopping waits here to be ended.
void forgetChild(pid_t child);
// Makes the file or folder with `make` (a mkdtemp or mkstemp on the path's
// XXXXXX; false with errno set when it fails) and remembers it for stopping,
// or removeScratchFolders, to remove: both at once, so a stop that comes
// meanwhile never misses it. A process that is stopping waits to be ended.
bool makeRememberedPath(std::string& path, bool (*make)(std::string& path));
// Removed by the caller: no longer one to remove on stopping.
void forgetScratchFolder(const std::string& folder);
// Removes every scratch folder not removed yet: the process ends.
void removeScratchFolders();
