// SPDX-License-Identifier: MIT
#pragma once
// The only code that talks to the host. Everything the compiler reads or writes
// goes through a TextFile; a failed file operation ends the run from here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- files.cpp ----

// Bytes a text file reads or writes at a time: large enough that the system
// calls cost little, small enough to stay in the processor's second-level cache.
constexpr std::size_t textFileBufferSize = 256 * 1024;

// Bytes that are not set when they are made: a buffer only touches the memory
// it is filled into, so a small file costs little of its large buffer.
class ByteBuffer {
public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    ByteBuffer taken(std::move(other));
    swap(taken);
    return *this;
  }

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Makes it `size` bytes long; what it held is not kept when it must grow.
  void resize(std::size_t size) {
    if (size > capacity_) {
      bytes_.reset(new char[size]);
      capacity_ = size;
    }
    size_ = size;
  }
  void clear() { size_ = 0; }
  void swap(ByteBuffer& other) noexcept {
    bytes_.swap(other.bytes_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A host file descriptor with one owner: a move hands it over, and the owner
// gives it back when it goes, without a report (every path that keeps what was
// written closes its file itself). Standard output is only lent: never closed.
class HostDescriptor {
public:
  HostDescriptor() = default;
  HostDescriptor(HostDescriptor&& other) noexcept
      : number_(std::exchange(other.number_, -1)), lent_(other.lent_) {}
  HostDescriptor& operator=(HostDescriptor&& other) noexcept {
    HostDescriptor taken(std::move(other));
    std::swap(number_, taken.number_);
    std::swap(lent_, taken.lent_);
    return *this;
  }
  ~HostDescriptor() { reset(); }

  int get() const { return number_; }
  bool isOpen() const { return number_ >= 0; }
  bool isLent() const { return lent_; }
  // Owns `number` from now on, giving back what it held.
  void own(int number) { reset(number, false); }
  // Uses `number` without ever closing it.
  void borrow(int number) { reset(number, true); }
  // Hands the number to the caller, who closes it.
  int release() { return std::exchange(number_, -1); }
  // Gives back what it holds (closing it unless lent) and holds `number`.
  void reset(int number = -1, bool lent = false);

private:
  int number_ = -1;
  bool lent_ = false;
};

// A text file read or written line by line through a buffer of textFileBufferSize.
struct TextFile {
  HostDescriptor descriptor;  // closed while the file is closed; lent for standard output
  std::string name;           // the name as given, for reports
  bool writing = false;       // open for writing (true) or reading (false)
  bool ctrlZEnds = true;      // a line that begins with byte 26 ends the file
  bool atEnd = false;         // reading reached the physical or Ctrl-Z end
  bool lineCut = false;       // the line read last was longer than maxLineLength
  bool longLinesWritten = false;  // a line longer than maxLineLength was written
  bool cutAtEnd = false;      // bytes past `written` are cut off at the end (an output written in place, or room reserved)
  bool replacesAtClose = false;  // a temporary output, renamed over the file it replaces when closed
  std::uint64_t written = 0;  // bytes written since it was opened
  int quietFailure = 0;       // errno of a write flushQuietly passed over; 0 for none
  ByteBuffer buffer;          // pending output, or input not yet consumed
  std::size_t bufferStart = 0;  // first unread byte of buffer (reading)
  std::size_t bufferEnd = 0;    // end of valid bytes in buffer (reading)
  std::string spill;            // readLineView's line where the buffer did not hold it whole
  // Told of every line written, without its line end (a companion tool's
  // view of the streams); null for none.
  void (*lineWritten)(const TextFile& file, std::string_view line) = nullptr;
};

// The longest line text; what is stored into one is cut to this.
constexpr std::size_t maxLineLength = 255;

// The host name of a file: every "\" becomes "/".
std::string hostFileName(std::string_view name);
// A name longer than a line text, which the run holds cut to one and which
// would thus open another file, ends the run as that operation failing with
// ENAMETOOLONG, naming it as cut.
void refuseLongName(std::string_view operation, std::string_view name);

// When set, asked first whenever a file is opened for reading, with its host
// name: a descriptor whose bytes are read in the file's place (an editor's
// unsaved text), or -1 to open the file itself. zarvo never sets it.
extern int (*readSubstitute)(const std::string& hostName);

// Opens for reading; a failure is a run-time error (exit with errno).
void openTextFile(TextFile& file, std::string_view name);
// Opens for reading; returns false instead of failing (catalog candidates).
bool tryOpenTextFile(TextFile& file, std::string_view name);
// Creates (truncates) for writing; a failure is a run-time error.
void createTextFile(TextFile& file, std::string_view name);
// Creates for writing a file that may already hold an earlier version of
// what is written (an output that cannot be replaced by another file): its
// bytes are overwritten in place instead of being thrown away first, which
// saves the system freeing and then finding again the room a large file
// takes. Whatever is left past the bytes written is cut off when the file is
// closed or the run ends, so it holds exactly what was written, as if
// created empty.
void overwriteTextFile(TextFile& file, std::string_view name);
// Writes to an open descriptor, which the file owns from now on.
void startWritingTo(TextFile& file, int descriptor, std::string_view name);
// The same for an existing file written over in place, as overwriteTextFile.
void startOverwriting(TextFile& file, int descriptor, std::string_view name);
// Makes the file the process's standard output.
void useStandardOutput(TextFile& file);
// Opens for writing a file whose lines are thrown away (the null device);
// `name` is kept for reports.
void discardTextFile(TextFile& file, std::string_view name);
// Writes out what a file of createTemporaryFile holds and reads it again from
// its start, through the descriptor it has: nothing is opened by name again.
void reopenTextFile(TextFile& file);
// Flushes and closes; failures are run-time errors. Standard output is only
// flushed. A temporary output then replaces its file.
void closeTextFile(TextFile& file);
// Writes what is buffered, ignoring failures: used on the way out after an error.
// A failure is only kept in quietFailure.
void flushQuietly(TextFile& file);
void deleteFile(std::string_view name);

// Reads the next line into `line` without its line end (CR LF, LF or CR),
// cut to maxLineLength (`lineCut` then tells). Returns false at the end of
// the file.
bool readLine(TextFile& file, std::string& line);
// The same for callers that keep each line.
std::optional<std::string> readLine(TextFile& file);
// The same without a copy: `line` views the file's buffer (or `spill`), and
// holds until the next read from the file.
bool readLineView(TextFile& file, std::string_view& line);
// Writes the text and a CR LF line end.
void writeLine(TextFile& file, std::string_view text);
// Room in the buffer for a line text of up to `length` characters, for a
// caller that builds the text in place; endLine(file, used) then writes it.
// Until endLine nothing of it is written, so an error on the way loses nothing.
// Null when the buffer is too full: the caller builds the text elsewhere and
// writes it with writeLine, which first writes out the buffer.
inline char* lineSpace(TextFile& file, std::size_t length) {
  if (file.bufferEnd + length + 2 > file.buffer.size())
    return nullptr;
  return file.buffer.data() + file.bufferEnd;
}
inline void endLine(TextFile& file, std::size_t used) {
  if (used > maxLineLength)
    file.longLinesWritten = true;
  if (file.lineWritten != nullptr)
    file.lineWritten(file, {file.buffer.data() + file.bufferEnd, used});
  char* end = file.buffer.data() + file.bufferEnd + used;
  end[0] = '\r';
  end[1] = '\n';
  file.bufferEnd += used + 2;
}
// Writes the bytes as they stand, without a line end of their own.
void writeText(TextFile& file, std::string_view bytes);
// Appends everything left to read in `from` to `to`, bytes unchanged.
void copyRemainingBytes(TextFile& from, TextFile& to);

// Standard output as a text file: screens, traces, reports.
extern TextFile standardOutput;

// ---- run_files.cpp ----

// Creates for writing a run's temporary file (code.$$$, data.$$$), open for reading
// back too, and never through a symbolic link: a link in its place is
// run-time error ELOOP. Runs in one folder take turns: this waits, printing
// nothing, until no other run holds the file, and holds it until it is closed
// or the process ends. Whoever holds both takes data.$$$ first, so two runs
// never wait for each other.
void createTemporaryFile(TextFile& file, std::string_view name);
// Whether both names exist and name the same file.
bool sameFile(std::string_view first, std::string_view second);
// A file the run opened for reading: the name as it was given, and the file
// it named then.
struct FileRead {
  std::string name;      // exactly as given to the open (a "\" stays a "\")
  std::uint64_t device;  // the host's device number of the file
  std::uint64_t inode;   // its number on that device
};
// Every file opened for reading since the last forgetFilesRead (the source,
// included sources, definitions, the catalog), each file once under the name
// it was first opened by, in the order first opened.
const std::vector<FileRead>& filesRead();
void forgetFilesRead();
// Whether the name stands for one of filesRead (links followed, so links and
// other spellings of the same file count).
bool isFileRead(std::string_view name);
// Adds a file just opened for reading to filesRead.
void recordFileRead(std::string_view name, std::uint64_t device, std::uint64_t inode);

// ---- output_file.cpp ----

// Opens the output `name` for writing (reports name it as given). A regular
// file, or one not there yet, is written under a temporary name in the folder
// of the file it replaces and renamed over it when closed, so it is replaced
// whole or not at all: a run that ends early, or is stopped by SIGINT, SIGTERM
// or SIGHUP, removes the temporary output and leaves any old one as it was.
// The new file keeps the old one's permission bits; a symbolic link is
// followed to the file it points to, so it stays a link. Devices and pipes
// are written directly, and so, in place, is an existing file in a folder
// that takes no new file. A name too long to be a line text is refused.
void createOutputFile(TextFile& file, std::string_view name);
// The same for an output whose name the program chose itself in a folder it
// was given (a file kept from a run): a symbolic link in its place is
// replaced as it stands, never followed, so a link planted there cannot send
// the output into another file.
void createChosenOutputFile(TextFile& file, std::string_view name);
// Writes `bytes` as the whole of the output `name` (createOutputFile, or
// createChosenOutputFile when `nameChosen`), after refusing, as the compiler
// refuses its own output, a name that stands for a file the run read
// (isFileRead): run-time error EBUSY, with nothing created. Any failure ends
// the run with the run-time error report, the old file as it was.
void writeWholeOutput(std::string_view name, std::string_view bytes, bool nameChosen = false);
// Finds room at once for `bytes` more bytes of a temporary output, which is
// quicker than finding it as they come; what is left over is given back when
// it is closed.
void reserveOutputRoom(TextFile& file, std::uint64_t bytes);
// Renames a closed temporary output over the file it replaces (closeTextFile).
void replaceWithOutput(TextFile& file);
// Removes a temporary output not yet renamed: the run ends early.
void removeUnfinishedOutput();

// ---- runtime_error.cpp ----

// Prints "Runtime error N: cannot OP 'NAME': TEXT" and exits with code N.
// Nothing is cleaned up, but what the streams hold is flushed so no line is lost.
[[noreturn]] void reportRuntimeError(std::string_view operation, std::string_view name,
                                     int errorNumber);
// "Runtime error N: cannot OP 'NAME': TEXT", without a line end.
std::string runtimeErrorReport(std::string_view operation, std::string_view name,
                               int errorNumber);
// The files whose pending lines must still reach the disk when the run ends early.
void registerFileToFlush(TextFile* file);
// A file of overwriteTextFile, cut to what was written if the run ends early.
void registerFileToCut(TextFile* file);
// Cuts a file of overwriteTextFile to the bytes written (once; a failure is
// a run-time error).
void cutAtWritten(TextFile& file);
// Ends the process with the code; standard output is flushed first.
[[noreturn]] void exitProcess(int code);
// When set, called by exitProcess instead of ending the process; it must not
// return. Lets a harness run many compiles, errors included, in one process.
extern void (*exitHook)(int code);
// When set, told of a run-time error instead of its report being printed;
// the process still ends with the error number.
extern void (*runtimeErrorObserver)(std::string_view operation, std::string_view name,
                                    int errorNumber);

// ---- web_host.cpp (the WebAssembly build only) ----

// Linux's number for an error number of the WebAssembly host, whose C library
// numbers errors otherwise: reports and exit codes are the native build's.
int linuxErrorNumber(int hostErrorNumber);
// The GNU C library's text for a Linux error number.
std::string linuxErrorText(int linuxErrorNumber);

// ---- environment.cpp ----

// The value of an environment variable; empty when it is not set.
std::string environmentVariable(const char* name);
// The folder of the running program's own file, from the system's record of
// it (so a moved installation still finds what it installed); empty when the
// system keeps none.
std::string programFolder();
// Puts the null device on each of standard input, output and error that the
// process was started with closed, so that no file it opens takes the number
// and is then written as one of them. Opened against the descriptor's use,
// so using it fails as it did while closed (writing the output to a closed
// standard output is then a failed write, not a lost one).
void holdStandardDescriptors();
// Runs work(argument) on a thread with a stack of `stackBytes` and waits for
// it to end; on this thread when no such thread can be made.
void runOnLargeStack(void (*work)(void*), void* argument, std::size_t stackBytes);

// Makes a failed allocation end the run with the run-time error report.
void reportAllocationFailures();
