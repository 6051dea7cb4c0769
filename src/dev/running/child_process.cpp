// SPDX-License-Identifier: MIT
#include "dev/running/child_process.h"

#include "dev/running/interruptions.h"
#include "dev/running/processes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// A file descriptor closed when it goes.
struct Descriptor {
  int number = -1;  // -1 while it holds none
  Descriptor() = default;
  explicit Descriptor(int taken) : number(taken) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (number >= 0)
      close(number);
  }
};

// Our environment with the entries of `added` put over it, as NAME=VALUE texts.
std::vector<std::string> childEnvironment(const std::vector<std::string>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    bool replaced = false;
    for (const std::string& addition : added) {
      std::string_view name = std::string_view(addition).substr(0, addition.find('='));
      if (text.starts_with(name) && text.substr(name.size()).starts_with('='))
        replaced = true;
    }
    if (!replaced)
      entries.emplace_back(text);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// What a child that failed to start sends back: which step failed and errno.
struct StartError {
  int step = 0;   // 0 none, 1 entering the folder, 2 the exec
  int error = 0;  // the errno of that step
};

// Only calls that are safe between fork and exec: the child of a process
// with threads may find any lock taken. _exit, because exit would run our
// atexit handlers and flush our stdio buffers a second time.
[[noreturn]] void becomeChild(int input, int output, const char* folder, const char* program,
                              char** argv, char** envp, int reportPipe) {
  StartError failure;
  if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(output, STDERR_FILENO) < 0)
    failure = {2, errno};
  else if (*folder != '\0' && chdir(folder) < 0)
    failure = {1, errno};
  else {
    execve(program, argv, envp);
    failure = {2, errno};
  }
  (void)!write(reportPipe, &failure, sizeof failure);
  _exit(127);
}

// What the child sent before it ended; nothing when its exec went through
// (the pipe is closed on exec, so the read then sees its end).
StartError readStartError(int reportPipe) {
  StartError failure;
  for (;;) {
    ssize_t got = read(reportPipe, &failure, sizeof failure);
    if (got < 0 && errno == EINTR)
      continue;
    return got == static_cast<ssize_t>(sizeof failure) ? failure : StartError{};
  }
}

// The child's whole group, so what it started goes too.
void killChild(pid_t child, std::chrono::milliseconds grace) {
  kill(-child, SIGTERM);
  if (waitUntil(child, std::chrono::steady_clock::now() + grace))
    return;
  kill(-child, SIGKILL);
  reap(child);
}

ChildResult notStarted(int error, std::string failure) {
  ChildResult result;
  result.status = error;
  result.failure = std::move(failure);
  return result;
}

// The failure, then the system's text for the errno.
ChildResult failedCall(int error, std::string_view what) {
  return notStarted(error, std::string(what) + ": " + std::strerror(error));
}

// Where the output goes: the named file, or an unnamed temporary one read
// back afterwards, which leaves nothing behind and never fills like a pipe.
int openOutput(const ChildRun& run, std::FILE*& temporary) {
  if (!run.outputFile.empty())
    return open(run.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  temporary = std::tmpfile();
  if (temporary == nullptr)
    return -1;
  // Neither copy may stay open in the child beyond its stdout and stderr.
  fcntl(fileno(temporary), F_SETFD, FD_CLOEXEC);
  return fcntl(fileno(temporary), F_DUPFD_CLOEXEC, 0);
}

// Waits for a child that was started: its start failed, it ended, or its
// time ran out and it was killed.
ChildResult waitForChild(const ChildRun& run, pid_t child, int reportPipe,
                         std::chrono::steady_clock::time_point deadline) {
  if (StartError failure = readStartError(reportPipe); failure.step != 0) {
    reap(child);
    if (failure.step == 1)
      return failedCall(failure.error, "cannot enter '" + run.folder + "'");
    return failedCall(failure.error, "cannot start " + run.arguments[0]);
  }
  std::optional<int> status = waitUntil(child, deadline);
  ChildResult result;
  if (!status) {
    killChild(child, run.killGrace);
    result.end = ChildEnd::timedOut;
    return result;
  }
  result.end = WIFSIGNALED(*status) ? ChildEnd::signalled : ChildEnd::exited;
  result.status = WIFSIGNALED(*status) ? WTERMSIG(*status) : WEXITSTATUS(*status);
  return result;
}

ChildResult startAndWait(const ChildRun& run, const std::string& program, int output) {
  Descriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (input.number < 0)
    return failedCall(errno, "cannot open /dev/null");
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) < 0)
    return failedCall(errno, "cannot make a pipe");
  Descriptor reportRead(pipeEnds[0]);
  Descriptor reportWrite(pipeEnds[1]);

  // Everything the child needs is made now: it may not allocate.
  std::vector<std::string> arguments = run.arguments;
  std::vector<std::string> environment = childEnvironment(run.environment);
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp = pointersTo(environment);
  auto deadline = std::chrono::steady_clock::now() + run.timeout;
  pid_t child = startKnownChild();
  if (child < 0)
    return failedCall(errno, "cannot start " + run.arguments[0]);
  if (child == 0)
    becomeChild(input.number, output, run.folder.c_str(), program.c_str(), argv.data(),
                envp.data(), reportWrite.number);
  close(reportWrite.number);
  reportWrite.number = -1;
  ChildResult result = waitForChild(run, child, reportRead.number, deadline);
  forgetChild(child);
  return result;
}

}  // namespace

std::optional<std::string> findProgram(std::string_view name) {
  if (name.empty())
    return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return isExecutableFile(path) ? std::optional(path) : std::nullopt;
  }
  // The search execvp makes, with its own default when PATH is not set.
  const char* variable = std::getenv("PATH");
  std::string_view folders = variable == nullptr ? "/bin:/usr/bin" : variable;
  for (;;) {
    std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    // An empty entry is the current folder.
    std::string path(folder.empty() ? "." : folder);
    path += '/';
    path += name;
    if (isExecutableFile(path))
      return path;
    if (colon == std::string_view::npos)
      return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

ChildResult runChild(const ChildRun& run) {
  if (run.arguments.empty())
    return notStarted(EINVAL, "no program to run");
  std::optional<std::string> program = findProgram(run.arguments[0]);
  if (!program)
    return notStarted(ENOENT, run.arguments[0] + ": not found on PATH");
  // The child changes folder before it starts the program.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(*program, error);
  if (!error)
    program = absolute.string();

  std::FILE* temporary = nullptr;
  Descriptor output(openOutput(run, temporary));
  if (output.number < 0) {
    int openError = errno;
    ChildResult result = failedCall(openError, run.outputFile.empty()
                                               ? std::string("cannot make a temporary file")
                                               : "cannot create '" + run.outputFile + "'");
    if (temporary != nullptr)
      std::fclose(temporary);
    return result;
  }
  ChildResult result = startAndWait(run, *program, output.number);
  if (temporary != nullptr) {
    result.output = readAll(output.number);
    std::fclose(temporary);
  }
  return result;
}

std::optional<std::string> makeScratchFolder(std::string_view prefix) {
  const char* variable = std::getenv("TMPDIR");
  std::string base = variable == nullptr || *variable == '\0' ? "/tmp" : variable;
  std::string pattern = base + "/" += prefix;
  pattern += ".XXXXXX";
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(pattern, error);
  std::string folder = error ? pattern : absolute.string();
  if (!makeRememberedPath(folder, [](std::string& path) { return mkdtemp(path.data()) != nullptr; }))
    return std::nullopt;
  return folder;
}

bool removeFolderTree(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  forgetScratchFolder(folder);
  return !error;
}
