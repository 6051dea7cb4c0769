// SPDX-License-Identifier: MIT
#include "dev/running/processes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A descriptor that becomes readable when the child ends, or -1 where the
// system has none (then waitUntil polls): waiting for SIGCHLD would take a
// handler of the whole process away from its owner.
int processHandle(pid_t child) {
#ifdef SYS_pidfd_open  // not in the WebAssembly build, which has no children
  return static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

// One look for the child's end: its status, 0 when it is gone already, or
// nullopt while it runs.
std::optional<int> ended(pid_t child) {
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got == child)
      return status;
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return 0;
    return std::nullopt;
  }
}

}  // namespace

std::optional<int> waitUntil(pid_t child, std::chrono::steady_clock::time_point deadline) {
  const int handle = processHandle(child);
  auto pause = std::chrono::milliseconds(1);
  std::optional<int> status;
  for (;;) {
    status = ended(child);
    const auto now = std::chrono::steady_clock::now();
    if (status || now >= deadline)
      break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    if (handle >= 0) {
      struct pollfd ready = {handle, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
      continue;
    }
    // Without a handle: a few milliseconds between looks cost a run of a
    // second or more nothing.
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(pause, left));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  if (handle >= 0)
    ::close(handle);
  return status;
}

void reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string readAll(int descriptor) {
  std::string bytes;
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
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

bool writeScratchFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad())
    return std::nullopt;
  return bytes;
}
