// SPDX-License-Identifier: MIT
#include "dev/running/isolated_run.h"

#include "dev/analysis/compile_watch.h"
#include "dev/running/interruptions.h"
#include "dev/running/processes.h"
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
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
OverlayLookup childLookup;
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
    if (wrote <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Hands the compile the editor's text of an open file in place of the disk's.
int substituteOpenFile(const std::string& hostName) {
  const std::string* text = childLookup(childFolder, hostName);
  if (text == nullptr)
    return -1;
  const int descriptor = memoryFile("zarvo-lsp-document");
  if (descriptor < 0 || !writeAll(descriptor, *text) || ::lseek(descriptor, 0, SEEK_SET) != 0)
    return -1;
  return descriptor;
}

void setLimit(int resource, std::uint64_t value) {
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(value);
  ::setrlimit(resource, &limit);
}

[[noreturn]] void becomeWorker(int output, const std::string& folder,
                               int (*work)(const std::string&), const std::string& name,
                               const RunLimits& limits, pid_t parent) {
  // Never outliving the server, even one that was killed.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent)
    ::_exit(127);
  const int nothing = ::open("/dev/null", O_RDWR);
  ::dup2(nothing, 0);
  ::dup2(output, 1);
  ::dup2(nothing, 2);
  setLimit(RLIMIT_CORE, 0);
  setLimit(RLIMIT_FSIZE, limits.outputBytes);
  setLimit(RLIMIT_CPU, limits.milliseconds / 1000 + 2);
  if (addressLimitWorks)
    setLimit(RLIMIT_AS, limits.memoryBytes);
  if (::chdir(folder.c_str()) != 0) {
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

}  // namespace

IsolatedResult runIsolated(const std::string& folder, int (*work)(const std::string& name),
                           const std::string& name, const RunLimits& limits,
                           const OverlayLookup& lookup) {
  IsolatedResult result;
  const int output = memoryFile("zarvo-lsp-output");
  if (output < 0) {
    result.signal = SIGABRT;
    return result;
  }
  childLookup = lookup;
  std::fflush(nullptr);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.milliseconds);
  const pid_t parent = ::getpid();
  const pid_t child = startKnownWorker();
  if (child == 0)
    becomeWorker(output, folder, work, name, limits, parent);
  if (child < 0) {
    ::close(output);
    result.signal = SIGABRT;
    return result;
  }
  const std::optional<int> status = waitUntil(child, deadline);
  if (!status) {
    // Its group, should the work have started a program of its own.
    ::kill(-child, SIGKILL);
    reap(child);
    result.timedOut = true;
  } else if (WIFSIGNALED(*status)) {
    result.signal = WTERMSIG(*status);
  } else if (WIFEXITED(*status)) {
    result.exitCode = WEXITSTATUS(*status);
  }
  forgetChild(child);
  result.output = readAll(output);
  ::close(output);
  return result;
}
