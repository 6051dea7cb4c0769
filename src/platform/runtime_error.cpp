// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

// Built on first use, so a file may register even while other static objects are still being
// constructed.
std::vector<TextFile*>& filesToFlush() {
  static std::vector<TextFile*> files;
  return files;
}

std::vector<TextFile*>& filesToCut() {
  static std::vector<TextFile*> files;
  return files;
}

}  // namespace

void (*exitHook)(int code) = nullptr;
void (*runtimeErrorObserver)(std::string_view operation, std::string_view name,
                             int errorNumber) = nullptr;

// Keeps the bare pointer, so the file must outlive the exit; a second registration changes
// nothing.
void registerFileToCut(TextFile* file) {
  for (TextFile* known : filesToCut())
    if (known == file)
      return;
  filesToCut().push_back(file);
}

void registerFileToFlush(TextFile* file) {
  for (TextFile* known : filesToFlush())
    if (known == file)
      return;
  filesToFlush().push_back(file);
}

[[noreturn]] void exitProcess(int code) {
  // An output overwritten in place must not keep old bytes past the new ones.
  for (TextFile* file : filesToCut()) {
    if (file->descriptor.isOpen() && file->cutAtEnd) {
      // Cleared first, so a repeated pass skips this file. With 60 bytes written over an old 100,
      // the cut drops the last 40.
      file->cutAtEnd = false;
      [[maybe_unused]] int ignored = ::ftruncate(file->descriptor.get(), static_cast<off_t>(file->written));
    }
  }
  removeUnfinishedOutput();
  flushQuietly(standardOutput);
  if (exitHook != nullptr)
    exitHook(code);
  // Reached without a hook or when the hook returns.
  std::exit(code);
}

[[noreturn]] void reportRuntimeError(std::string_view operation, std::string_view name,
                                     int errorNumber) {
#ifdef __EMSCRIPTEN__
  errorNumber = linuxErrorNumber(errorNumber);
#endif
  // A failure while the report itself is written cannot be reported again.
  static bool reporting = false;
  // Skips the flushes, observer and hook, any of which could fail again.
  if (reporting) {
    removeUnfinishedOutput();
    std::exit(errorNumber);
  }
  reporting = true;
  for (TextFile* file : filesToFlush())
    flushQuietly(*file);
  if (runtimeErrorObserver != nullptr) {
    runtimeErrorObserver(operation, name, errorNumber);
    // Cleared before leaving: should a hook throw instead of returning, a later error still gets
    // its full report.
    reporting = false;
    exitProcess(errorNumber);
  }
  writeLine(standardOutput, runtimeErrorReport(operation, name, errorNumber));
  reporting = false;
  exitProcess(errorNumber);
}

// Error 2 for "open" and "a.txt" gives "Runtime error 2: cannot open 'a.txt': No such file or
// directory".
std::string runtimeErrorReport(std::string_view operation, std::string_view name,
                               int errorNumber) {
  std::string report = "Runtime error " + std::to_string(errorNumber) + ": cannot ";
  report.append(operation);
  report += " '";
  report.append(name);
  report += "': ";
#ifdef __EMSCRIPTEN__
  report += linuxErrorText(errorNumber);
#else
  report += std::strerror(errorNumber);
#endif
  return report;
}

// The handler never returns, so operator new does not retry. If building the report runs out of
// memory too, the nested call exits at once.
void reportAllocationFailures() {
  std::set_new_handler([] { reportRuntimeError("allocate", "", ENOMEM); });
}
