// SPDX-License-Identifier: MIT
#include "dev/running/marked_program.h"

#include "dev/running/child_process.h"
#include "dev/running/dos_box.h"
#include "dev/running/processes.h"

#include <charconv>
#include <filesystem>
#include <set>

namespace {

// The lines of a text, without their line ends (LF, CR LF).
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// "%line N+1 NAME": the first number and NAME, for a marker line.
struct Marker {
  std::uint64_t line = 0;     // the number of the line after the marker
  std::string_view file;      // the name NASM gives the lines after it
};

std::optional<Marker> readMarker(std::string_view line) {
  constexpr std::string_view start = "%line ";
  if (!line.starts_with(start))
    return std::nullopt;
  line.remove_prefix(start.size());
  Marker marker;
  auto [end, failure] = std::from_chars(line.data(), line.data() + line.size(), marker.line);
  if (failure != std::errc())
    return std::nullopt;
  std::size_t blank = line.find(' ', static_cast<std::size_t>(end - line.data()));
  if (blank == std::string_view::npos)
    return std::nullopt;
  marker.file = line.substr(blank + 1);
  return marker;
}

// The line numbers NASM gives the lines of the output's frame: the lines
// after each marker that names the output itself, up to the next marker.
std::set<std::uint64_t> frameLineNumbers(std::string_view assembly, std::string_view asmName) {
  std::set<std::uint64_t> numbers;
  std::optional<std::uint64_t> next;
  for (std::string_view line : linesOf(assembly)) {
    if (std::optional<Marker> marker = readMarker(line)) {
      next.reset();
      if (marker->file == asmName)
        next = marker->line;
      continue;
    }
    if (next)
      numbers.insert((*next)++);
  }
  return numbers;
}

// Whether the message line is a warning NASM gives one of the numbered lines.
bool isWarningAt(std::string_view message, std::string_view asmName,
                 const std::set<std::uint64_t>& numbers) {
  if (!message.starts_with(asmName) || !message.substr(asmName.size()).starts_with(':'))
    return false;
  message.remove_prefix(asmName.size() + 1);
  std::uint64_t number = 0;
  auto [end, failure] = std::from_chars(message.data(), message.data() + message.size(), number);
  if (failure != std::errc())
    return false;
  message.remove_prefix(static_cast<std::size_t>(end - message.data()));
  return message.starts_with(": warning: ") && numbers.contains(number);
}

}  // namespace

std::optional<int> readTimeoutSeconds(std::string_view text) {
  int seconds = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() ||
      seconds < 1 || seconds > 86400)
    return std::nullopt;
  return seconds;
}

std::string assemblyName(std::string_view source) {
  return std::filesystem::path(source).stem().string() + ".asm";
}

std::string filesReadList(const std::string& folder) { return folder + "/files-read"; }

ChildResult compileMarkedInto(const std::string& source, const std::string& folder) {
  std::filesystem::path path(source);
  const std::string asmName = assemblyName(source);
  const std::string asmPath = folder + "/" + asmName;
  ChildRun compile;
  compile.arguments = {"/proc/self/exe", "build", "--", path.filename().string(), asmPath};
  compile.folder = path.has_parent_path() ? path.parent_path().string() : std::string();
  compile.timeout = std::chrono::hours(1);
  // The streams never go beside the source; the files read are what run's
  // --keep must not write over.
  compile.environment = {"TMPDIR=" + folder,
                         std::string(filesReadVariable) + "=" + filesReadList(folder)};
  ChildResult result = runChild(compile);
  if (result.end != ChildEnd::exited || result.status != 0)
    return result;
  // The markers that give the frame its own line numbers name the output
  // as build was given it, a path in the scratch folder; the program's
  // messages name it as the user knows it.
  std::optional<std::string> assembly = readWholeFile(asmPath);
  if (!assembly) {
    result.status = 2;
    result.output = "zarvo-dev: cannot read '" + asmName + "' back\n";
    return result;
  }
  const std::string scratchName = " " + asmPath;
  std::string renamed;
  std::string_view rest = *assembly;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    std::string_view text = line.substr(0, line.find_first_of("\r\n"));
    if (readMarker(text) && text.ends_with(scratchName)) {
      renamed.append(text.substr(0, text.size() - scratchName.size()));
      renamed += ' ';
      renamed += asmName;
      renamed.append(line.substr(text.size()));
      continue;
    }
    renamed.append(line);
  }
  if (!writeScratchFile(asmPath, renamed)) {
    result.status = 2;
    result.output = "zarvo-dev: cannot write '" + asmName + "' back\n";
  }
  return result;
}

std::string withoutFrameWarnings(std::string_view messages, std::string_view assembly,
                                 std::string_view asmName) {
  const std::set<std::uint64_t> numbers = frameLineNumbers(assembly, asmName);
  std::string kept;
  while (!messages.empty()) {
    std::size_t end = messages.find('\n');
    std::string_view line =
        messages.substr(0, end == std::string_view::npos ? messages.size() : end + 1);
    messages.remove_prefix(line.size());
    if (!isWarningAt(line, asmName, numbers))
      kept.append(line);
  }
  return kept;
}

AssembleResult assembleMarked(const std::string& folder, const std::string& asmName,
                              int timeoutSeconds) {
  AssembleResult result = assemble(asmName, "PROG.COM", timeoutSeconds, folder);
  if (std::optional<std::string> assembly = readWholeFile(folder + "/" + asmName))
    result.messages = withoutFrameWarnings(result.messages, *assembly, asmName);
  return result;
}
