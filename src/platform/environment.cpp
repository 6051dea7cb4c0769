// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

std::string environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one give the same result.
  return value == nullptr ? std::string() : std::string(value);
}

std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof path)
    return std::string();
  const std::string_view program(path, static_cast<std::size_t>(length));
  const std::size_t slash = program.rfind('/');
  if (slash == std::string_view::npos)
    return std::string();
  return std::string(program.substr(0, slash == 0 ? 1 : slash));
}

void holdStandardDescriptors() {
  for (int number : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(number, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free number, which is this one, as the lower ones are held.
    const int opened = ::open("/dev/null", number == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened != number)
      reportRuntimeError("open", "/dev/null", opened < 0 ? errno : EBADF);
  }
}

namespace {

struct StackRequest {
  void (*work)(void*);  // what runs on the large stack
  void* argument;       // what it is given
  sigset_t mask;        // the signals the caller had blocked
};

void* runRequest(void* request) {
  const auto* taken = static_cast<const StackRequest*>(request);
  ::pthread_sigmask(SIG_SETMASK, &taken->mask, nullptr);
  taken->work(taken->argument);
  return nullptr;
}

}  // namespace

void runOnLargeStack(void (*work)(void*), void* argument, std::size_t stackBytes) {
  StackRequest request{work, argument, {}};
  // The signals that end a run reach the thread that runs it, never the one
  // that waits: the output's signal handler must not remove the unfinished
  // output while the run renames it into place on another thread. They are
  // held back until the run's thread takes the caller's mask.
  sigset_t ending;
  ::sigemptyset(&ending);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    ::sigaddset(&ending, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &ending, &request.mask);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, runRequest, &request) != 0) {
    ::pthread_sigmask(SIG_SETMASK, &request.mask, nullptr);
    runRequest(&request);
  } else {
    pthread_join(thread, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &request.mask, nullptr);
  }
  pthread_attr_destroy(&attributes);
}
