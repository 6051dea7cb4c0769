// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a signal that ends the run must still do: remove the temporary output.
// The path is written before `unfinished` is set and left alone while it is,
// so the handler may read it at any moment.
char unfinishedPath[PATH_MAX];
std::atomic<bool> unfinished{false};
std::string replacedPath;  // the host name of the file the temporary output replaces
HostDescriptor replacedFile;  // that file, open so that the rename does not free it

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t endingSignalCount = std::size(endingSignals);
struct sigaction previousActions[endingSignalCount];
bool handled[endingSignalCount];

void removeUnfinishedAndDie(int signalNumber) {
  if (unfinished.load())
    ::unlink(unfinishedPath);
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  ::sigemptyset(&usual.sa_mask);
  ::sigaction(signalNumber, &usual, nullptr);
  // Held back until the handler returns, then ends the process as usual.
  ::raise(signalNumber);
}

// A signal the run was started with ignored (nohup, a background job) stays
// ignored.
void handleEndingSignals() {
  for (std::size_t i = 0; i < endingSignalCount; ++i) {
    struct sigaction current {};
    handled[i] = ::sigaction(endingSignals[i], nullptr, &current) == 0 &&
                 current.sa_handler != SIG_IGN;
    if (!handled[i])
      continue;
    struct sigaction removing {};
    removing.sa_handler = removeUnfinishedAndDie;
    ::sigemptyset(&removing.sa_mask);
    ::sigaction(endingSignals[i], &removing, &previousActions[i]);
  }
}

void restoreEndingSignals() {
  for (std::size_t i = 0; i < endingSignalCount; ++i)
    if (handled[i])
      ::sigaction(endingSignals[i], &previousActions[i], nullptr);
}

void* closeDescriptor(void* descriptor) {
  ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(descriptor)));
  return nullptr;
}

// Freeing a large file takes the system a while (about 2 ms for 40 MB), so
// the old output is given up on a thread of its own while this one goes on
// deleting the temporary files. The system has freed it before the process
// is gone, whichever thread ends first.
void closeInBackground(int descriptor) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, std::size_t{256} << 10);
  pthread_t thread;
  void* argument = reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor));
  if (pthread_create(&thread, &attributes, closeDescriptor, argument) != 0)
    ::close(descriptor);
  pthread_attr_destroy(&attributes);
}

// The name a file goes by once the symbolic links its name ends in are
// followed: replacing that file leaves every link a link. A name that is no
// link, or a link that cannot be read, is the name itself.
std::string fileLinkedTo(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
      return path;
    std::string link(target, static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    if (link[0] == '/' || slash == std::string::npos)
      path = link;
    else
      path = path.substr(0, slash + 1) + link;
  }
  return path;
}

bool isFile(const std::string& path, const struct stat& file) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && info.st_dev == file.st_dev &&
         info.st_ino == file.st_ino;
}

// ".NAME." in the folder of `target`, to which six random characters are
// added; empty when the name has no file part.
std::string temporaryPrefix(const std::string& target) {
  std::size_t slash = target.rfind('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string_view base = std::string_view(target).substr(start);
  if (base.empty() || base == "." || base == "..")
    return "";
  // The whole name must stay within the 255 bytes a folder entry may have.
  constexpr std::size_t longestBase = 255 - 8;
  return target.substr(0, start) + "." + std::string(base.substr(0, longestBase)) + ".";
}

std::uint64_t randomSeed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
    return seed;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

// Creates a new file named `prefix` and six random characters, marked
// unfinished before it can exist; -1 with errno when none can be made.
int createUnfinished(const std::string& prefix) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t random = randomSeed();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix;
    for (int i = 0; i < 6; ++i) {
      path += letters[random % (sizeof letters - 1)];
      random = random * 6364136223846793005u + 1442695040888963407u;
      random ^= random >> 29;
    }
    if (path.size() >= sizeof unfinishedPath) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(unfinishedPath, path.c_str(), path.size() + 1);
    unfinished.store(true);
    int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0)
      return descriptor;
    int failure = errno;
    unfinished.store(false);
    errno = failure;
    if (failure != EEXIST)
      return -1;
  }
  return -1;
}

}  // namespace

namespace {

void createOutput(TextFile& file, std::string_view name, bool followLinks) {
  refuseLongName("create", name);
  const std::string host = hostFileName(name);
  // Opened, not created, to learn what is there: a file it may not write, a
  // folder and the like are refused as a creation would refuse them. A link
  // that is not to be followed is replaced like a file not there yet.
  int opened = ::open(host.c_str(), O_WRONLY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (opened < 0 && errno != ENOENT && (followLinks || errno != ELOOP))
    reportRuntimeError("create", name, errno);
  HostDescriptor existing;
  existing.own(opened);
  struct stat old {};
  if (existing.isOpen() && (::fstat(existing.get(), &old) != 0 || !S_ISREG(old.st_mode))) {
    startWritingTo(file, existing.release(), name);
    return;
  }
  const std::string target = followLinks ? fileLinkedTo(host) : host;
  std::string prefix = temporaryPrefix(target);
  // A name that reaches the file otherwise than by links the file can be
  // replaced through (/dev/stdout, /proc/self/fd/1) gets it written in place.
  if (existing.isOpen() && !isFile(target, old))
    prefix.clear();
  if (prefix.empty()) {
    if (existing.isOpen())
      startOverwriting(file, existing.release(), name);
    else
      overwriteTextFile(file, name);
    return;
  }
  handleEndingSignals();
  int descriptor = createUnfinished(prefix);
  if (descriptor < 0) {
    int failure = errno;
    restoreEndingSignals();
    // A folder that takes no new file, while the file itself may be written.
    if (existing.isOpen() && (failure == EACCES || failure == EPERM)) {
      startOverwriting(file, existing.release(), name);
      return;
    }
    reportRuntimeError("create", name, failure);
  }
  replacedPath = target;
  startWritingTo(file, descriptor, name);
  file.replacesAtClose = true;
  if (existing.isOpen() && ::fchmod(descriptor, old.st_mode & 07777) != 0)
    reportRuntimeError("create", name, errno);
  replacedFile = std::move(existing);
}

}  // namespace

void createOutputFile(TextFile& file, std::string_view name) { createOutput(file, name, true); }

void createChosenOutputFile(TextFile& file, std::string_view name) {
  createOutput(file, name, false);
}

void writeWholeOutput(std::string_view name, std::string_view bytes, bool nameChosen) {
  if (isFileRead(name))
    reportRuntimeError("create", name, EBUSY);
  // Kept for the life of the process: a file written in place is registered
  // to be cut at the end of the run.
  static TextFile file;
  createOutput(file, name, !nameChosen);
  writeText(file, bytes);
  closeTextFile(file);
}

void reserveOutputRoom(TextFile& file, std::uint64_t bytes) {
  if (!file.replacesAtClose)
    return;
  // Room found as the bytes come would also make ext4 write the whole file
  // out when it is renamed over an older one.
  const std::uint64_t total = file.written + file.bufferEnd + bytes;
  if (::fallocate(file.descriptor.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total)) == 0)
    file.cutAtEnd = true;
}

void replaceWithOutput(TextFile& file) {
  if (::rename(unfinishedPath, replacedPath.c_str()) != 0)
    reportRuntimeError("create", file.name, errno);
  unfinished.store(false);
  restoreEndingSignals();
  if (replacedFile.isOpen())
    closeInBackground(replacedFile.release());
}

void removeUnfinishedOutput() {
  if (!unfinished.load())
    return;
  ::unlink(unfinishedPath);
  unfinished.store(false);
  restoreEndingSignals();
}
