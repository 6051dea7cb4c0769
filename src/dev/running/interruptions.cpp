// SPDX-License-Identifier: MIT
#include "dev/running/interruptions.h"

#include "dev/running/processes.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long a child stopped on a signal gets to end by itself before it is killed.
constexpr std::chrono::milliseconds stoppingGrace{2000};

// What stopping on a signal must clean up. The signal is taken by a thread
// of its own, not by a handler, so that it may wait for the child and remove
// whole folders; the guard keeps the other threads from starting a child
// while it does.
struct Leftovers {
  std::mutex guard;                         // held around every field below
  std::vector<pid_t> children;              // running, each the leader of its own group
  std::vector<std::string> scratchFolders;  // made and not yet removed
  bool stopping = false;                    // a signal came: nothing new starts
};

Leftovers leftovers;
sigset_t stoppingSignals;
// Posted by the signal thread once it is set up: a fork made before then
// could copy a lock its start holds (the sanitizers' allocator), which the
// child, running on without an exec, would wait for forever.
sem_t signalThreadReady;

[[noreturn]] void waitToBeEnded() {
  for (;;)
    ::pause();
}

// Each child's whole group, so what it started goes with it. The children
// share one grace: tests running at once end in two seconds, not in two
// seconds each.
void stopChildren(const std::vector<pid_t>& children) {
  for (pid_t child : children)
    ::kill(-child, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + stoppingGrace;
  for (pid_t child : children) {
    if (waitUntil(child, deadline))
      continue;
    ::kill(-child, SIGKILL);
    reap(child);
  }
}

[[noreturn]] void stopAndDie(int signalNumber) {
  std::vector<pid_t> children;
  {
    std::lock_guard<std::mutex> lock(leftovers.guard);
    leftovers.stopping = true;
    children = leftovers.children;
  }
  stopChildren(children);
  removeUnfinishedOutput();
  removeScratchFolders();
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  ::sigemptyset(&usual.sa_mask);
  ::sigaction(signalNumber, &usual, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signalNumber);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

// The start of every child, before it execs or runs on: only calls that are
// safe between fork and exec, as the child of a process with threads may
// find any lock taken.
void becomeKnownChild(pid_t parent) {
  // Also set by the parent: whichever runs first, a signal sent to the group
  // right after the fork reaches it.
  ::setpgid(0, 0);
  // Killed when the thread that started it ends; one that ended before this
  // line would not be told, so its end is checked after.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent)
    ::_exit(127);
  // The signals that the parent's signal thread takes are blocked there; so
  // that the group's SIGTERM on stopping ends the child at once, not here.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void* waitForSignal(void*) {
  ::sem_post(&signalThreadReady);
  int signalNumber = 0;
  while (::sigwait(&stoppingSignals, &signalNumber) != 0) {
  }
  stopAndDie(signalNumber);
}

}  // namespace

void stopTidilyOnSignals() {
  ::sigemptyset(&stoppingSignals);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    // A signal the program was started with ignored (nohup, a background
    // job) stays ignored.
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      ::sigaddset(&stoppingSignals, signalNumber);
  }
  ::pthread_sigmask(SIG_BLOCK, &stoppingSignals, nullptr);
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&attributes, std::size_t{256} << 10);
  ::sem_init(&signalThreadReady, 0, 0);
  pthread_t thread;
  if (::pthread_create(&thread, &attributes, waitForSignal, nullptr) != 0)
    ::pthread_sigmask(SIG_UNBLOCK, &stoppingSignals, nullptr);
  else
    while (::sem_wait(&signalThreadReady) != 0 && errno == EINTR) {
    }
  ::pthread_attr_destroy(&attributes);
}

pid_t startKnownChild() {
  leftovers.guard.lock();
  if (leftovers.stopping) {
    leftovers.guard.unlock();
    waitToBeEnded();
  }
  const pid_t parent = ::getpid();
  pid_t child = ::fork();
  // The child holds a copy of the taken guard, which it never touches.
  if (child == 0) {
    becomeKnownChild(parent);
    return 0;
  }
  if (child > 0) {
    // Also set in the child: whichever runs first, a signal sent to the
    // group right after the fork reaches it.
    ::setpgid(child, child);
    leftovers.children.push_back(child);
  }
  leftovers.guard.unlock();
  return child;
}

pid_t startKnownWorker() {
  const pid_t child = startKnownChild();
  if (child != 0)
    return child;
  // A copy that runs on without an exec: what the parent must stop and
  // remove is not its own, and the lock it holds is its only thread's.
  leftovers.children.clear();
  leftovers.scratchFolders.clear();
  leftovers.guard.unlock();
  return 0;
}

void forgetChild(pid_t child) {
  leftovers.guard.lock();
  auto& children = leftovers.children;
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
  const bool stopping = leftovers.stopping;
  leftovers.guard.unlock();
  // What the child did is of no more use: the process is about to end.
  if (stopping)
    waitToBeEnded();
}

bool makeRememberedPath(std::string& path, bool (*make)(std::string& path)) {
  std::unique_lock<std::mutex> lock(leftovers.guard);
  // Made after the stop removed what it knew, the path would be left.
  if (leftovers.stopping) {
    lock.unlock();
    waitToBeEnded();
  }
  if (!make(path))
    return false;
  leftovers.scratchFolders.push_back(path);
  return true;
}

void forgetScratchFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(leftovers.guard);
  auto& folders = leftovers.scratchFolders;
  folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
}

void removeScratchFolders() {
  std::lock_guard<std::mutex> lock(leftovers.guard);
  for (const std::string& folder : leftovers.scratchFolders) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  leftovers.scratchFolders.clear();
}
