// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Borrows its descriptor, so closeTextFile flushes it but leaves the stream open.
TextFile standardOutput = [] {
  TextFile file;
  useStandardOutput(file);
  return file;
}();

int (*readSubstitute)(const std::string& hostName) = nullptr;

namespace {

constexpr std::size_t bufferSize = textFileBufferSize;
constexpr char ctrlZ = 26;

// Writing files keep their pending bytes in buffer[0, bufferEnd). Returns
// 0, or the errno of the write that failed; the buffer is empty afterwards.
int writePending(TextFile& file) {
  std::size_t done = 0;
  int failure = 0;
  while (done < file.bufferEnd) {
    ssize_t written =
        ::write(file.descriptor.get(), file.buffer.data() + done, file.bufferEnd - done);
    if (written < 0 && errno == EINTR)
      continue;
    // A write that takes nothing sets no errno; it counts as EIO, as retrying might never end.
    if (written <= 0) {
      failure = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  // Counts what was really written, even after a failure. The rest is dropped, so a later flush
  // does not try it again.
  file.written += done;
  file.bufferEnd = 0;
  return failure;
}

void flushBuffer(TextFile& file) {
  if (int failure = writePending(file))
    reportRuntimeError("write", file.name, failure);
}

// A full write buffer writes out what ends on a boundary of these blocks of
// the file and keeps the rest for the next write: the system then takes each
// write in large pieces of memory, where a write that ends anywhere leaves it
// small pieces at the next one, which made a large file a third slower to
// write and to free.
constexpr std::size_t writeBlockSize = 64 * 1024;

void makeRoom(TextFile& file) {
  const std::size_t offset = static_cast<std::size_t>(file.written % writeBlockSize);
  // With 1000 bytes past a boundary and 70000 pending, `whole` is 65536: 64536 bytes are written
  // and 5464 kept. If the pending bytes reach no boundary, all of them are written.
  const std::size_t whole = (offset + file.bufferEnd) / writeBlockSize * writeBlockSize;
  if (whole <= offset) {
    flushBuffer(file);
    return;
  }
  const std::size_t written = whole - offset;
  const std::size_t kept = file.bufferEnd - written;
  file.bufferEnd = written;
  flushBuffer(file);
  // Flushing resets only `bufferEnd`, so the kept bytes are still in place; the two ranges may
  // overlap.
  std::memmove(file.buffer.data(), file.buffer.data() + written, kept);
  file.bufferEnd = kept;
}

// Clears the flags for cutting and replacing, so a caller that wants one must set it after this
// call.
void startWriting(TextFile& file, int descriptor, std::string_view name, bool standardStream) {
  if (standardStream)
    file.descriptor.borrow(descriptor);
  else
    file.descriptor.own(descriptor);
  file.name = std::string(name);
  file.writing = true;
  file.longLinesWritten = false;
  file.cutAtEnd = false;
  file.replacesAtClose = false;
  file.written = 0;
  file.buffer.resize(bufferSize);
  file.bufferStart = file.bufferEnd = 0;
}

// Refills the read buffer; false at the physical end of the file.
bool fillBuffer(TextFile& file) {
  // switchToReading leaves the buffer empty, so it gets its size here. Old contents are
  // overwritten: call this only when all bytes have been handed out.
  file.buffer.resize(bufferSize);
  for (;;) {
    ssize_t count = ::read(file.descriptor.get(), file.buffer.data(), bufferSize);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      reportRuntimeError("read", file.name, errno);
    file.bufferStart = 0;
    file.bufferEnd = static_cast<std::size_t>(count);
    return count > 0;
  }
}

// The first CR or LF in [start, end), or end.
const char* findLineEnd(const char* start, const char* end) {
  std::size_t length = static_cast<std::size_t>(end - start);
  const void* newline = std::memchr(start, '\n', length);
  const char* limit = newline != nullptr ? static_cast<const char*>(newline) : end;
  // Searches only up to the LF found, so the earlier of the two wins: "ab\rc\n" stops at the CR.
  const void* carriageReturn = std::memchr(start, '\r', static_cast<std::size_t>(limit - start));
  return carriageReturn != nullptr ? static_cast<const char*>(carriageReturn) : limit;
}

bool bufferEmpty(const TextFile& file) { return file.bufferStart >= file.bufferEnd; }

// Opens for reading, refusing folders the way a DOS open would; sets errno.
// `info` describes the file opened.
int openForReading(std::string_view name, struct stat& info) {
  const std::string host = hostFileName(name);
  int descriptor = readSubstitute != nullptr ? readSubstitute(host) : -1;
  if (descriptor < 0)
    descriptor = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return -1;
  info = {};
  if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(descriptor);
    errno = EISDIR;
    return -1;
  }
  return descriptor;
}

void switchToReading(TextFile& file) {
  file.writing = false;
  file.atEnd = false;
  file.buffer.clear();
  file.bufferStart = file.bufferEnd = 0;
}

void startReading(TextFile& file, int descriptor) {
  file.descriptor.own(descriptor);
  switchToReading(file);
}

}  // namespace

// Closes the descriptor held so far unless it was lent; a negative number means there is none.
void HostDescriptor::reset(int number, bool lent) {
  if (number_ >= 0 && !lent_)
    ::close(number_);
  number_ = number;
  lent_ = lent;
}

std::string hostFileName(std::string_view name) {
  std::string host(name);
  for (char& c : host)
    if (c == '\\')
      c = '/';
  return host;
}

void refuseLongName(std::string_view operation, std::string_view name) {
  if (name.size() > maxLineLength)
    reportRuntimeError(operation, name.substr(0, maxLineLength), ENAMETOOLONG);
}

// On failure `file` is left as it was and errno tells why.
bool tryOpenTextFile(TextFile& file, std::string_view name) {
  struct stat info {};
  int descriptor = openForReading(name, info);
  if (descriptor < 0)
    return false;
  recordFileRead(name, static_cast<std::uint64_t>(info.st_dev),
                 static_cast<std::uint64_t>(info.st_ino));
  file.name = std::string(name);
  startReading(file, descriptor);
  return true;
}

void openTextFile(TextFile& file, std::string_view name) {
  if (!tryOpenTextFile(file, name))
    reportRuntimeError("open", name, errno);
}

void createTextFile(TextFile& file, std::string_view name) {
  int descriptor =
      ::open(hostFileName(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0)
    reportRuntimeError("create", name, errno);
  startWriting(file, descriptor, name, false);
}

void startWritingTo(TextFile& file, int descriptor, std::string_view name) {
  startWriting(file, descriptor, name, false);
}

void overwriteTextFile(TextFile& file, std::string_view name) {
  // Without O_TRUNC the old bytes stay until they are written over; cutAtWritten removes what is
  // left of them.
  int descriptor = ::open(hostFileName(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0)
    reportRuntimeError("create", name, errno);
  startOverwriting(file, descriptor, name);
}

void startOverwriting(TextFile& file, int descriptor, std::string_view name) {
  startWriting(file, descriptor, name, false);
  struct stat info {};
  // Devices and pipes have no old bytes to overwrite or cut.
  file.cutAtEnd = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  registerFileToCut(&file);
}

void cutAtWritten(TextFile& file) {
  if (!file.descriptor.isOpen() || !file.cutAtEnd)
    return;
  // Cleared first, so a second call does nothing. If 600 bytes were written over an old file of
  // 900, the last 300 go.
  file.cutAtEnd = false;
  if (::ftruncate(file.descriptor.get(), static_cast<off_t>(file.written)) != 0)
    reportRuntimeError("write", file.name, errno);
}

void discardTextFile(TextFile& file, std::string_view name) {
  int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (descriptor < 0)
    reportRuntimeError("create", name, errno);
  startWriting(file, descriptor, name, false);
}

void useStandardOutput(TextFile& file) { startWriting(file, STDOUT_FILENO, "standard output", true); }

// The order matters: the flush completes `written`, the cut needs the descriptor still open, and
// the rename comes after the close, so that write and close errors are reported before the old
// file is replaced. A second call returns at once.
void closeTextFile(TextFile& file) {
  if (!file.descriptor.isOpen())
    return;
  if (file.writing)
    flushBuffer(file);
  if (file.descriptor.isLent())
    return;
  cutAtWritten(file);
  if (::close(file.descriptor.release()) != 0)
    reportRuntimeError("close", file.name, errno);
  if (file.replacesAtClose) {
    file.replacesAtClose = false;
    replaceWithOutput(file);
  }
}

// Rereads through the same descriptor, which must therefore allow reading; the one createTextFile
// opens does not. The flush comes first because switchToReading empties the buffer. A file already
// being read starts again from its first byte.
void reopenTextFile(TextFile& file) {
  if (file.writing)
    flushBuffer(file);
  if (::lseek(file.descriptor.get(), 0, SEEK_SET) < 0)
    reportRuntimeError("read", file.name, errno);
  switchToReading(file);
}

void flushQuietly(TextFile& file) {
  if (!file.descriptor.isOpen() || !file.writing)
    return;
  if (int failure = writePending(file))
    file.quietFailure = failure;
}

void deleteFile(std::string_view name) {
  if (::unlink(hostFileName(name).c_str()) != 0)
    reportRuntimeError("delete", name, errno);
}

bool readLine(TextFile& file, std::string& line) {
  line.clear();
  file.lineCut = false;
  if (file.atEnd)
    return false;
  if (bufferEmpty(file) && !fillBuffer(file)) {
    file.atEnd = true;
    return false;
  }
  for (;;) {
    const char* start = file.buffer.data() + file.bufferStart;
    const char* end = file.buffer.data() + file.bufferEnd;
    const char* stop = findLineEnd(start, end);
    std::size_t room = maxLineLength - line.size();
    std::size_t length = static_cast<std::size_t>(stop - start);
    if (length > room) {
      file.lineCut = true;
      line.append(start, room);
    } else {
      line.append(start, length);
    }
    file.bufferStart += length;
    if (stop == end) {
      if (!fillBuffer(file))
        break;
      continue;
    }
    ++file.bufferStart;
    if (*stop == '\r' && (!bufferEmpty(file) || fillBuffer(file)) &&
        file.buffer.data()[file.bufferStart] == '\n')
      ++file.bufferStart;
    break;
  }
  if (file.ctrlZEnds && !line.empty() && line[0] == ctrlZ) {
    file.atEnd = true;
    return false;
  }
  return true;
}

bool readLineView(TextFile& file, std::string_view& line) {
  file.lineCut = false;
  if (file.atEnd)
    return false;
  if (bufferEmpty(file) && !fillBuffer(file)) {
    file.atEnd = true;
    return false;
  }
  const char* start = file.buffer.data() + file.bufferStart;
  const char* end = file.buffer.data() + file.bufferEnd;
  const char* stop = findLineEnd(start, end);
  // A line the buffer ends in, or a CR that may be followed by an LF not
  // read yet, takes the copying way: the next fill would overwrite the view.
  if (stop == end || (*stop == '\r' && stop + 1 == end)) {
    if (!readLine(file, file.spill))
      return false;
    line = file.spill;
    return true;
  }
  std::size_t length = static_cast<std::size_t>(stop - start);
  file.bufferStart += length + 1;
  if (*stop == '\r' && stop[1] == '\n')
    ++file.bufferStart;
  if (length > maxLineLength) {
    file.lineCut = true;
    length = maxLineLength;
  }
  if (file.ctrlZEnds && length > 0 && *start == ctrlZ) {
    file.atEnd = true;
    return false;
  }
  line = std::string_view(start, length);
  return true;
}

// An empty line gives an empty string, so only the end of the file gives no value.
std::optional<std::string> readLine(TextFile& file) {
  std::string line;
  if (!readLine(file, line))
    return std::nullopt;
  return line;
}

namespace {

// Appends what `from` has read but not yet handed out to the pending bytes of `to`.
void appendBufferedInput(TextFile& from, TextFile& to) {
  while (!bufferEmpty(from)) {
    // makeRoom frees at least one byte of a full buffer, so the loop always moves on.
    if (to.bufferEnd == to.buffer.size())
      makeRoom(to);
    std::size_t length = std::min(from.bufferEnd - from.bufferStart, to.buffer.size() - to.bufferEnd);
    std::memcpy(to.buffer.data() + to.bufferEnd, from.buffer.data() + from.bufferStart, length);
    to.bufferEnd += length;
    from.bufferStart += length;
  }
}

}  // namespace

// Read straight into the output's buffer and written in whole blocks, which
// is quicker than letting the system copy the file (copy_file_range): that
// fills the output in small pieces.
void copyRemainingBytes(TextFile& from, TextFile& to) {
  // These bytes come before what the descriptor will deliver next, so they must go first. The copy
  // is raw: no line limit, Ctrl-Z test or `lineWritten` call applies, and the last bytes stay
  // pending in `to`.
  appendBufferedInput(from, to);
  for (;;) {
    if (to.bufferEnd == to.buffer.size())
      makeRoom(to);
    ssize_t count = ::read(from.descriptor.get(), to.buffer.data() + to.bufferEnd,
                           to.buffer.size() - to.bufferEnd);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      reportRuntimeError("read", from.name, errno);
    if (count == 0)
      break;
    to.bufferEnd += static_cast<std::size_t>(count);
  }
  from.atEnd = true;
}

void writeText(TextFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    if (file.bufferEnd == file.buffer.size())
      makeRoom(file);
    const std::size_t length = std::min(bytes.size(), file.buffer.size() - file.bufferEnd);
    std::memcpy(file.buffer.data() + file.bufferEnd, bytes.data(), length);
    file.bufferEnd += length;
    bytes.remove_prefix(length);
  }
}

void writeLine(TextFile& file, std::string_view text) {
  // Only noted; the line is still written in full.
  if (text.size() > maxLineLength)
    file.longLinesWritten = true;
  const std::size_t length = text.size() + 2;
  if (file.bufferEnd + length > file.buffer.size()) {
    makeRoom(file);
    // makeRoom may keep almost a whole block, too much for this line. After the flush the buffer
    // is empty, and it grows only for a line longer than all of it.
    if (file.bufferEnd + length > file.buffer.size())
      flushBuffer(file);
    if (length > file.buffer.size())
      file.buffer.resize(length);
  }
  // Called before the line is added, so `written` plus `bufferEnd` is still where it starts. The
  // callback must not write to this file, as the room is already measured.
  if (file.lineWritten != nullptr)
    file.lineWritten(file, text);
  char* end = file.buffer.data() + file.bufferEnd;
  // An empty view may hold a null pointer, which memcpy does not accept even for zero bytes.
  if (!text.empty())
    std::memcpy(end, text.data(), text.size());
  end[text.size()] = '\r';
  end[text.size() + 1] = '\n';
  file.bufferEnd += length;
}
