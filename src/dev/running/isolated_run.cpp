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

// The child's side of runIsolated.
int runWorker(int output, const std::string& folder, int (*work)(const std::string&),
              const std::string& name, const RunLimits& limits) {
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
    return 2;
  }
  childFolder = folder;
  const HookScope editorFiles({.readSubstitute = substituteOpenFile});
  const int code = work(name);
  std::fflush(stdout);
  return code;
}

}  // namespace

ForkedEnd runForked(const char* outputName, std::chrono::steady_clock::time_point deadline,
                    const std::function<int(int output)>& work) {
  ForkedEnd end;
  const int output = memoryFile(outputName);
  if (output < 0) {
    end.failure = ForkFailure::output;
    end.error = errno;
    return end;
  }
  std::fflush(nullptr);
  const pid_t child = startKnownWorker();
  // The parent's exit handlers are not the child's to run, nor its stdio
  // buffers to flush a second time.
  if (child == 0)
    ::_exit(work(output));
  if (child < 0) {
    end.failure = ForkFailure::fork;
    end.error = errno;
    ::close(output);
    return end;
  }
  const std::optional<int> status = waitUntil(child, deadline);
  if (!status) {
    // Its group, should the work have started a program of its own.
    ::kill(-child, SIGKILL);
    reap(child);
    end.timedOut = true;
  } else {
    end.status = *status;
  }
  forgetChild(child);
  end.output = readAll(output);
  ::close(output);
  return end;
}

IsolatedResult runIsolated(const std::string& folder, int (*work)(const std::string& name),
                           const std::string& name, const RunLimits& limits,
                           const OverlayLookup& lookup) {
  childLookup = lookup;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.milliseconds);
  const ForkedEnd end = runForked("zarvo-lsp-output", deadline, [&](int output) {
    return runWorker(output, folder, work, name, limits);
  });
  IsolatedResult result;
  if (end.failure != ForkFailure::none)
    result.signal = SIGABRT;
  else if (end.timedOut)
    result.timedOut = true;
  else if (WIFSIGNALED(end.status))
    result.signal = WTERMSIG(end.status);
  else if (WIFEXITED(end.status))
    result.exitCode = WEXITSTATUS(end.status);
  result.output = end.output;
  return result;
}
