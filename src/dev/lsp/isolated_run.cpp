// SPDX-License-Identifier: MIT
#include "dev/lsp/lsp.h"

#include "dev/analysis/compile_watch.h"
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Runs a piece of work in a forked child and gathers what it printed, so that a crash, an endless
// loop or an exit inside the work leaves the server running. runIsolated makes an output file,
// forks, waits up to a deadline and reads the file back, while runChild points standard output at
// that file, sets the limits and calls the work. The read hook is a plain function, so its view
// travels in two globals: childLookup, set before the fork, and childFolder, set in the child.
constexpr bool addressLimitWorks = false;  // the sanitizer reserves terabytes at start
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressLimitWorks = false;
#else
constexpr bool addressLimitWorks = true;
#endif
#else
constexpr bool addressLimitWorks = true;
#endif

// The child's view: the folder it works in and the editor's texts.
OverlayLookup childLookup = nullptr;
std::string childFolder;

int memoryFile(const char* name) {
  int descriptor = -1;
#ifdef SYS_memfd_create  // not in the WebAssembly build, which has no children
  descriptor = static_cast<int>(::syscall(SYS_memfd_create, name, 0));
  if (descriptor >= 0)
    return descriptor;
#else
  (void)name;
#endif
  // Without memfd_create: an unnamed file in the temporary folder.
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : P_tmpdir) +
                     "/zarvo-lsp-XXXXXX";
  // mkstemp writes the real name over the X's, so the unlink finds it. The file lives on without a
  // name until its last descriptor is closed.
  descriptor = ::mkstemp(path.data());
  if (descriptor >= 0)
    ::unlink(path.c_str());
  return descriptor;
}

bool writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(descriptor, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR)
      continue;
    // A write that takes nothing counts as a failure, else the loop could spin for ever.
    if (wrote <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Hands the compile the editor's text of an open file in place of the disk's.
int substituteOpenFile(const std::string& hostName) {
  const std::string* text = childLookup(normalPath(hostName, childFolder));
  if (text == nullptr)
    return -1;
  const int descriptor = memoryFile("zarvo-lsp-document");
  // Writing leaves the offset at the end; without the rewind the compile would read an empty file.
  if (descriptor < 0 || !writeAll(descriptor, *text) || ::lseek(descriptor, 0, SEEK_SET) != 0)
    return -1;
  return descriptor;
}

void setLimit(int resource, std::uint64_t value) {
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(value);
  ::setrlimit(resource, &limit);
}

[[noreturn]] void runChild(int output, const std::string& folder,
                           int (*work)(const std::string&), const std::string& name,
                           const RunLimits& limits) {
  // The inherited standard input and output carry the client's messages, so the child must neither
  // read the one nor print on the other.
  const int nothing = ::open("/dev/null", O_RDWR);
  ::dup2(nothing, 0);
  ::dup2(output, 1);
  ::dup2(nothing, 2);
  setLimit(RLIMIT_CORE, 0);
  // Holds for each file the child writes, not just its output.
  setLimit(RLIMIT_FSIZE, limits.outputBytes);
  // A backstop behind the parent's deadline: 1500 ms gives 1 + 2 = 3 seconds of processor time.
  setLimit(RLIMIT_CPU, limits.milliseconds / 1000 + 2);
  if (addressLimitWorks)
    setLimit(RLIMIT_AS, limits.memoryBytes);
  if (::chdir(folder.c_str()) != 0) {
    // Standard output is already the output file, so the caller reads this as an event line like
    // those of a trace.
    std::printf("{\"event\":\"error\",\"runtime\":%d,\"operation\":\"open\",\"name\":\".\"}\n",
                errno);
    std::fflush(stdout);
    ::_exit(2);
  }
  childFolder = folder;
  const HookScope editorFiles({.readSubstitute = substituteOpenFile});
  const int code = work(name);
  std::fflush(stdout);
  // The server's own exit handlers are not the child's to run.
  ::_exit(code);
}

std::int64_t nowMilliseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the child until the deadline; false when it is still running.
bool waitUntil(pid_t child, std::int64_t deadline, int& status) {
#ifdef SYS_pidfd_open
  // The handle becomes readable when the child ends, so poll wakes at once. With -1 the loop looks
  // every millisecond instead.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  const int handle = -1;
#endif
  for (;;) {
    // Asked before the clock is read, so a child that ended right at the deadline still counts as
    // ended.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      if (handle >= 0)
        ::close(handle);
      return true;
    }
    const std::int64_t left = deadline - nowMilliseconds();
    if (left <= 0) {
      if (handle >= 0)
        ::close(handle);
      return false;
    }
    if (handle >= 0) {
      struct pollfd ready = {handle, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left));
    } else {
      ::usleep(1000);
    }
  }
}

std::string readAll(int descriptor) {
  std::string bytes;
  struct stat info {};
  if (::fstat(descriptor, &info) == 0 && info.st_size > 0)
    bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    // The child's writes moved the offset both processes share; pread names its own and needs no
    // rewind.
    const ssize_t count = ::pread(descriptor, bytes.data() + got, bytes.size() - got,
                                  static_cast<off_t>(got));
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      break;
    got += static_cast<std::size_t>(count);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

IsolatedResult runIsolated(const std::string& folder, int (*work)(const std::string& name),
                           const std::string& name, const RunLimits& limits,
                           OverlayLookup lookup) {
  IsolatedResult result;
  const int output = memoryFile("zarvo-lsp-output");
  if (output < 0) {
    // No child ran, but the caller sees it as a run that died of a signal.
    result.signal = SIGABRT;
    return result;
  }
  childLookup = lookup;
  // Bytes still buffered here would be copied into the child, whose own flush would put them in
  // its output.
  std::fflush(nullptr);
  const std::int64_t deadline = nowMilliseconds() + limits.milliseconds;
  const pid_t child = ::fork();
  if (child == 0)
    runChild(output, folder, work, name, limits);
  if (child < 0) {
    ::close(output);
    result.signal = SIGABRT;
    return result;
  }
  int status = 0;
  if (!waitUntil(child, deadline, status)) {
    ::kill(child, SIGKILL);
    // A killed child must still be waited for, or it stays as a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.timedOut = true;
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  // Read after a timeout or a crash too, so what the child wrote before its end is kept.
  result.output = readAll(output);
  ::close(output);
  return result;
}
