// SPDX-License-Identifier: MIT
#include "dev/running/dos_box.h"

#include "dev/running/processes.h"

#include <filesystem>

namespace {

// Lines of DOSBox's log shown when a run leaves no result.
constexpr int logTailLines = 20;

// Characters the batch line gives a meaning of its own: redirections, the
// pipe, batch variables, and the quotes DOSBox reads around file names.
constexpr std::string_view batchSpecials = "<>|%\"";

std::string describeCharacter(char c) {
  if (c >= ' ' && c <= '~')
    return std::string("'") + c + "'";
  constexpr char digits[] = "0123456789ABCDEF";
  auto byte = static_cast<unsigned char>(c);
  return std::string("byte 0x") + digits[byte / 16] + digits[byte % 16];
}

// What follows the program's name on the batch line and reaches it in its
// PSP: empty without arguments.
std::string commandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments)
    tail += " " + argument;
  return tail;
}

std::string lastLines(const std::string& text, int count) {
  std::size_t start = text.size();
  if (start > 0 && text[start - 1] == '\n')
    --start;
  for (int seen = 0; start > 0; --start)
    if (text[start - 1] == '\n' && ++seen == count)
      break;
  return text.substr(start);
}

std::string logTail(const std::string& scratchFolder) {
  return lastLines(readWholeFile(dosboxLogPath(scratchFolder)).value_or(""), logTailLines);
}

// The batch file does the work, so the [autoexec] section stays short (DOSBox
// silently drops the end of a long one). It is started without CALL, so it
// never returns to autoexec and must end DOSBox itself. "IF ERRORLEVEL n"
// holds for every code of n or more, and a redirection on an IF line truncates
// its file even when the test fails, so the code is found with descending
// GOTOs and written by exactly one ECHO.
std::string runBatch(const std::string& tail, bool withInput) {
  std::string batch =
      "@ECHO OFF\r\nPROG.COM" + tail + (withInput ? " <IN.TXT" : "") + " >OUT.TXT\r\n";
  for (int code = 255; code >= 1; --code)
    batch += "IF ERRORLEVEL " + std::to_string(code) + " GOTO E" + std::to_string(code) + "\r\n";
  batch += "ECHO 0>CODE.TXT\r\nGOTO END\r\n";
  for (int code = 255; code >= 1; --code)
    batch += ":E" + std::to_string(code) + "\r\nECHO " + std::to_string(code) +
             ">CODE.TXT\r\nGOTO END\r\n";
  return batch + ":END\r\nEXIT\r\n";
}

std::string dosboxConfiguration(const std::string& driveFolder) {
  return "[sdl]\noutput=surface\n"
         "[dosbox]\nmachine=svga_s3\n"
         "[cpu]\ncycles=max\n"
         "[mixer]\nnosound=true\n"
         "[speaker]\npcspeaker=false\n"
         "[autoexec]\nmount c \"" +
         driveFolder + "\"\nc:\nRUN.BAT\n";
}

// The exit code as the batch file wrote it: decimal digits, then CR LF.
std::optional<int> parseExitCode(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  if (text.empty() || text.size() > 3)
    return std::nullopt;
  int code = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return code <= 255 ? std::optional(code) : std::nullopt;
}

DosResult failedRun(DosEnd end, std::string failure) {
  DosResult result;
  result.end = end;
  result.failure = std::move(failure);
  return result;
}

// Writes drive C (the program, RUN.BAT) and dosbox.conf; why not, or empty.
std::string prepareScratchFolder(const std::string& comPath, const std::string& tail,
                                 const std::string& scratchFolder,
                                 const std::optional<std::string>& input) {
  // The mount line quotes the folder and cannot quote a quote.
  for (char c : scratchFolder)
    if (c == '"' || static_cast<unsigned char>(c) < ' ')
      return "the scratch folder's path holds " + describeCharacter(c) +
             ", which DOSBox's mount command cannot take";
  namespace fs = std::filesystem;
  std::string drive = scratchFolder + "/c";
  std::error_code error;
  fs::create_directories(drive, error);
  if (error)
    return "cannot make '" + drive + "': " + error.message();
  // What an earlier run left must never pass for this run's result.
  fs::remove(drive + "/OUT.TXT", error);
  fs::remove(drive + "/CODE.TXT", error);
  fs::remove(drive + "/IN.TXT", error);
  std::string program = drive + "/PROG.COM";
  if (!fs::equivalent(comPath, program, error))
    fs::copy_file(comPath, program, fs::copy_options::overwrite_existing, error);
  if (error)
    return "cannot copy '" + comPath + "' to '" + program + "': " + error.message();
  if (input && !writeScratchFile(drive + "/IN.TXT", *input))
    return "cannot write '" + drive + "/IN.TXT'";
  if (!writeScratchFile(drive + "/RUN.BAT", runBatch(tail, input.has_value())))
    return "cannot write '" + drive + "/RUN.BAT'";
  if (!writeScratchFile(scratchFolder + "/dosbox.conf", dosboxConfiguration(drive)))
    return "cannot write '" + scratchFolder + "/dosbox.conf'";
  return "";
}

DosResult collectResult(const ChildResult& dosbox, const std::string& scratchFolder) {
  std::optional<std::string> output = readWholeFile(scratchFolder + "/c/OUT.TXT");
  std::optional<std::string> codeText = readWholeFile(scratchFolder + "/c/CODE.TXT");
  std::optional<int> code = codeText ? parseExitCode(*codeText) : std::nullopt;
  if (dosbox.end == ChildEnd::exited && dosbox.status == 0 && output && code) {
    DosResult result;
    result.end = DosEnd::ran;
    result.output = std::move(*output);
    result.exitCode = *code;
    return result;
  }
  DosResult result = failedRun(
      DosEnd::noResult, dosbox.end == ChildEnd::signalled
                            ? "DOSBox was killed by signal " + std::to_string(dosbox.status)
                            : "DOSBox left no result (exit status " +
                                  std::to_string(dosbox.status) + ")");
  result.logTail = logTail(scratchFolder);
  return result;
}

}  // namespace

bool isSafeArgumentCharacter(char c) {
  return c >= ' ' && c <= '~' && batchSpecials.find(c) == std::string_view::npos;
}

std::optional<std::string> refuseDosArguments(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i)
    for (char c : arguments[i])
      if (!isSafeArgumentCharacter(c))
        return "argument " + std::to_string(i + 1) + " holds " + describeCharacter(c) +
               ", which DOS would not pass as it is: arguments may hold printable ASCII"
               " characters other than < > | % \"";
  std::size_t length = commandTail(arguments).size();
  if (length > maxCommandTailLength)
    return "the arguments make a DOS command line of " + std::to_string(length) +
           " bytes (a blank before each argument counted), and DOS takes at most " +
           std::to_string(maxCommandTailLength);
  return std::nullopt;
}

AssembleResult assemble(const std::string& asmPath, const std::string& comPath,
                        int timeoutSeconds, const std::string& folder) {
  // A name that begins with "-" would be read as an option.
  auto asOperand = [](const std::string& path) { return path.starts_with('-') ? "./" + path : path; };
  ChildRun run;
  run.arguments = {"nasm", "-f", "bin", "-w+all", "-o", asOperand(comPath), asOperand(asmPath)};
  run.folder = folder;
  run.timeout = std::chrono::seconds(timeoutSeconds);
  ChildResult nasm = runChild(run);
  AssembleResult result;
  result.end = nasm.end;
  result.status = nasm.status;
  result.messages = nasm.end == ChildEnd::notStarted ? nasm.failure + "\n" : nasm.output;
  if (nasm.end == ChildEnd::timedOut)
    result.messages += "nasm did not finish within " + std::to_string(timeoutSeconds) + " seconds\n";
  return result;
}

bool assembled(const AssembleResult& result) {
  return result.end == ChildEnd::exited && result.status == 0;
}

bool assembledCleanly(const AssembleResult& result) {
  return assembled(result) && result.messages.empty();
}

std::string dosboxLogPath(const std::string& scratchFolder) {
  return scratchFolder + "/dosbox.log";
}

DosResult runInDos(const std::string& comPath, const std::vector<std::string>& programArguments,
                   const std::string& scratchFolder, int timeoutSeconds,
                   const std::optional<std::string>& input) {
  if (std::optional<std::string> refusal = refuseDosArguments(programArguments))
    return failedRun(DosEnd::refused, *refusal);
  std::string problem = prepareScratchFolder(comPath, commandTail(programArguments), scratchFolder, input);
  if (!problem.empty())
    return failedRun(DosEnd::notStarted, problem);

  // HOME points into the scratch folder so DOSBox keeps its own files there.
  ChildRun run;
  run.arguments = {"dosbox", "-conf", scratchFolder + "/dosbox.conf", "-noconsole"};
  run.environment = {"HOME=" + scratchFolder, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  run.outputFile = dosboxLogPath(scratchFolder);
  run.timeout = std::chrono::seconds(timeoutSeconds);
  ChildResult dosbox = runChild(run);
  if (dosbox.end == ChildEnd::notStarted)
    return failedRun(DosEnd::notStarted, dosbox.failure);
  if (dosbox.end != ChildEnd::timedOut)
    return collectResult(dosbox, scratchFolder);
  DosResult result = failedRun(DosEnd::timedOut, "DOSBox did not finish within " +
                                                     std::to_string(timeoutSeconds) + " seconds");
  result.logTail = logTail(scratchFolder);
  return result;
}
