// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// Runs in one folder take turns on the temporary files: an advisory lock,
// which waits for the run holding it and goes with the descriptor, so with a
// run that ends in any way. A file system that keeps no locks leaves the run
// as it would be alone.
void waitForTurn(int descriptor) {
  while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
  }
}

struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& file) const {
    return std::hash<std::uint64_t>()(file.inode * 0x9E3779B97F4A7C15u ^ file.device);
  }
};

// filesRead, and the files in it for a quick look-up: a run may include
// thousands of files.
std::vector<FileRead> filesOpened;
std::unordered_set<FileIdentity, FileIdentityHash> filesOpenedSet;

}  // namespace

void recordFileRead(std::string_view name, std::uint64_t device, std::uint64_t inode) {
  FileIdentity file{device, inode};
  if (filesOpenedSet.insert(file).second)
    filesOpened.push_back(FileRead{std::string(name), file.device, file.inode});
}

void createTemporaryFile(TextFile& file, std::string_view name) {
  const std::string host = hostFileName(name);
  for (;;) {
    // Not through a link: one planted in a shared folder would send the
    // stream into whatever file it points to. Not truncated yet: another run
    // may still be using it.
    int descriptor = ::open(host.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
      reportRuntimeError("create", name, errno);
    HostDescriptor held;
    held.own(descriptor);
    waitForTurn(descriptor);
    // The run before may have deleted the file while this one waited; its
    // successor, if any, is another file under the same name.
    struct stat opened {};
    struct stat named {};
    if (::fstat(descriptor, &opened) != 0)
      reportRuntimeError("create", name, errno);
    if (::lstat(host.c_str(), &named) != 0) {
      if (errno == ENOENT)
        continue;
      reportRuntimeError("create", name, errno);
    }
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
      continue;
    // Only what holds bytes is cut: cutting an empty file would make the
    // system write it out when it is closed.
    if (S_ISREG(opened.st_mode) && opened.st_size > 0 && ::ftruncate(descriptor, 0) != 0)
      reportRuntimeError("create", name, errno);
    startWritingTo(file, held.release(), name);
    return;
  }
}

bool sameFile(std::string_view first, std::string_view second) {
  struct stat one {};
  struct stat other {};
  return ::stat(hostFileName(first).c_str(), &one) == 0 &&
         ::stat(hostFileName(second).c_str(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

const std::vector<FileRead>& filesRead() { return filesOpened; }

void forgetFilesRead() {
  filesOpened.clear();
  filesOpenedSet.clear();
}

bool isFileRead(std::string_view name) {
  struct stat info {};
  if (::stat(hostFileName(name).c_str(), &info) != 0)
    return false;
  return filesOpenedSet.count(FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                           static_cast<std::uint64_t>(info.st_ino)}) != 0;
}

