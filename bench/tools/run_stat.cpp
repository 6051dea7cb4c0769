// SPDX-License-Identifier: MIT
// Runs one command and reports what the benchmark table needs of it: wall
// time, peak resident memory and exit code, on one line of standard error:
//   run_stat: wall=SECONDS maxrss_kib=KIB exit=CODE
// The peak comes from wait4, so it is the child's own and not this wrapper's.
// Options: -o FILE sends the child's standard output to FILE; -t SECONDS
// kills the child after that long (exit is then reported as "timeout").
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

pid_t child = 0;

void killChild(int) {
  if (child > 0) kill(child, SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  const char* outName = nullptr;
  unsigned timeoutSeconds = 0;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      outName = argv[++i];
    } else if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
      timeoutSeconds = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: run_stat [-o FILE] [-t SECONDS] [--] COMMAND ARGS...\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    if (outName != nullptr) {
      int fd = open(outName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
      close(fd);
    }
    execvp(argv[i], argv + i);
    std::perror(argv[i]);
    _exit(127);
  }
  if (timeoutSeconds > 0) {
    std::signal(SIGALRM, killChild);
    alarm(timeoutSeconds);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  alarm(0);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char exitText[32];
  if (WIFEXITED(status))
    std::snprintf(exitText, sizeof exitText, "%d", WEXITSTATUS(status));
  else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && timeoutSeconds > 0)
    std::snprintf(exitText, sizeof exitText, "timeout");
  else
    std::snprintf(exitText, sizeof exitText, "signal%d", WTERMSIG(status));
  std::fprintf(stderr, "run_stat: wall=%.6f maxrss_kib=%ld exit=%s\n", wall, usage.ru_maxrss, exitText);
  return 0;
}
