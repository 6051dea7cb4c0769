// SPDX-License-Identifier: MIT
#include "dev/running/dos_box.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder of its own, and PATH and TMPDIR as they were after each test.
class InScratchFolder : public testing::Test {
protected:
  // The values are saved before the folder is made, since a failed ASSERT leaves SetUp at once
  // while gtest still runs TearDown, which restores from saved_.
  void SetUp() override {
    for (const char* name : savedNames_) {
      const char* value = std::getenv(name);
      // The text is copied because the pointer from getenv may no longer hold once setenv changes
      // the variable. Null, for unset, is kept apart from a variable set to an empty string.
      saved_.push_back(value == nullptr ? std::nullopt : std::optional<std::string>(value));
    }
    std::optional<std::string> made = makeScratchFolder("dos_box_test");
    ASSERT_TRUE(made);
    folder = *made;
  }

  void TearDown() override {
    // saved_[i] belongs to savedNames_[i], the order in which SetUp filled it. A variable that was
    // unset is unset again rather than set to empty.
    for (std::size_t i = 0; i < saved_.size(); ++i)
      if (saved_[i])
        setenv(savedNames_[i], saved_[i]->c_str(), 1);
      else
        unsetenv(savedNames_[i]);
    EXPECT_TRUE(removeFolderTree(folder));
  }

  // Writes the file exactly as given, with the mode.
  std::string writeFile(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    std::string path = folder + "/" + name;
    // The stream is a temporary, closed at the end of this statement. The bytes are therefore in
    // the file, and it is no longer open for writing, before a test executes it.
    std::ofstream(path, std::ios::binary) << bytes;
    // chmod sets the mode exactly; the mode given to a new file is narrowed by the umask.
    chmod(path.c_str(), mode);
    return path;
  }

  // Binary mode keeps a CR for the comparison. A file that cannot be opened reads as an empty
  // string.
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string folder;

private:
  static constexpr const char* savedNames_[] = {"PATH", "TMPDIR"};
  std::vector<std::optional<std::string>> saved_;
};

ChildRun shell(const std::string& script) {
  ChildRun run;
  run.arguments = {"sh", "-c", script};
  return run;
}

}  // namespace

TEST_F(InScratchFolder, FindProgramTakesTheFirstExecutableFileOnPath) {
  fs::create_directory(folder + "/first");
  fs::create_directory(folder + "/second");
  // A folder usually has its execute bits set too, so this one shows that being executable is not
  // enough for a match.
  fs::create_directory(folder + "/second/folder");
  // Without the execute bit this file must be passed over, and the search goes on to second/plain.
  writeFile("first/plain", "", 0644);
  writeFile("second/plain", "", 0755);
  writeFile("first/tool", "", 0755);
  writeFile("second/tool", "", 0755);
  // The list begins with a folder that does not exist, which must not end the search.
  setenv("PATH", (folder + "/missing:" + folder + "/first:" + folder + "/second").c_str(), 1);

  EXPECT_EQ(folder + "/first/tool", findProgram("tool"));
  EXPECT_EQ(folder + "/second/plain", findProgram("plain"));
  EXPECT_EQ(std::nullopt, findProgram("folder"));
  EXPECT_EQ(std::nullopt, findProgram("absent"));
  EXPECT_EQ(std::nullopt, findProgram(""));
  // A name with a slash is not looked up.
  EXPECT_EQ(folder + "/second/tool", findProgram(folder + "/second/tool"));
  // A path given with a slash must still name an executable file; this one has mode 0644.
  EXPECT_EQ(std::nullopt, findProgram(folder + "/first/plain"));

  // With only the scratch folder on PATH even sh is not found, so there is no fallback to the
  // usual system folders.
  setenv("PATH", (folder + "/second").c_str(), 1);
  EXPECT_EQ(std::nullopt, findProgram("sh"));
}

TEST_F(InScratchFolder, RunChildGivesTheExitStatusAndAllThatWasPrinted) {
  ChildResult result = runChild(shell("echo out; echo err >&2; echo out again; exit 3"));
  EXPECT_EQ(ChildEnd::exited, result.end);
  EXPECT_EQ(3, result.status);
  // Both output streams end up in one string in the order written, so err stands between the two
  // lines of standard output.
  EXPECT_EQ("out\nerr\nout again\n", result.output);

  // The doubled backslashes leave the escapes to printf, which writes four bytes: a, CR, LF, b.
  // The log must hold just these, with no line feed added at the end.
  ChildRun toFile = shell("printf 'a\\r\\nb'; exit 0");
  toFile.outputFile = folder + "/log";
  result = runChild(toFile);
  EXPECT_EQ(ChildEnd::exited, result.end);
  EXPECT_EQ(0, result.status);
  EXPECT_EQ("", result.output);
  EXPECT_EQ("a\r\nb", readFile(folder + "/log"));

  // $$ is the shell's own process id, so the child kills itself. The status of a signalled child
  // is the signal's number, 9 for SIGKILL, and not an exit code.
  result = runChild(shell("kill -KILL $$"));
  EXPECT_EQ(ChildEnd::signalled, result.end);
  EXPECT_EQ(9, result.status);
}

// The additions replace our own variables of the same name; input is empty,
// so a child that reads it ends instead of waiting for the terminal.
TEST_F(InScratchFolder, RunChildSetsItsEnvironmentFolderAndInput) {
  ChildRun run = shell("printf '%s|%s|%s|' \"$HOME\" \"$ZARVO_PROBE\" \"$(pwd -P)\"; "
                       "env | grep -c '^HOME='; cat");
  // Only the first equals sign parts name from value, so ZARVO_PROBE becomes "a b=c" with its
  // blank and its second equals sign.
  run.environment = {"HOME=" + folder, "ZARVO_PROBE=a b=c"};
  run.folder = folder;
  ChildResult result = runChild(run);
  EXPECT_EQ(ChildEnd::exited, result.end);
  // pwd -P prints the path with symbolic links resolved, so the expected folder is made canonical
  // as well. The 1 is the number of HOME lines in the child's environment.
  EXPECT_EQ(folder + "|a b=c|" + fs::canonical(folder).string() + "|1\n", result.output);
}

TEST_F(InScratchFolder, RunChildKillsAChildThatRunsTooLong) {
  const auto started = std::chrono::steady_clock::now();
  ChildRun run;
  run.arguments = {"sleep", "30"};
  run.timeout = std::chrono::milliseconds(100);
  EXPECT_EQ(ChildEnd::timedOut, runChild(run).end);

  // One that ignores SIGTERM gets SIGKILL after the grace.
  run = shell("trap '' TERM; exec sleep 30");
  // The shell needs part of these 200 ms to set its trap before SIGTERM comes. An ignored signal
  // stays ignored across exec, so sleep ignores it too.
  run.timeout = std::chrono::milliseconds(200);
  run.killGrace = std::chrono::milliseconds(100);
  EXPECT_EQ(ChildEnd::timedOut, runChild(run).end);
  // Killed, not waited for: far less than either sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(InScratchFolder, RunChildTellsWhyAChildDidNotStart) {
  // The script itself exists and is executable, but the interpreter on its first line does not,
  // and exec reports that as ENOENT as well.
  std::string script = writeFile("script", "#!/no/such/interpreter\n", 0755);
  // An empty folder or outputFile means that none is set. The failure text is only the beginning
  // of the message: where it ends in a colon and a blank, the reason that follows is not compared.
  const struct {
    std::vector<std::string> arguments;
    std::string folder;
    std::string outputFile;
    int error;
    std::string failure;
  } cases[] = {
      {{"no-such-program-zarvo"}, "", "", ENOENT, "no-such-program-zarvo: not found on PATH"},
      {{script}, "", "", ENOENT, "cannot start " + script + ": "},
      {{"true"}, folder + "/absent", "", ENOENT, "cannot enter '" + folder + "/absent': "},
      {{"true"}, "", folder + "/absent/log", ENOENT, "cannot create '" + folder + "/absent/log': "},
      {{}, "", "", EINVAL, "no program to run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    ChildRun run;
    run.arguments = c.arguments;
    run.folder = c.folder;
    run.outputFile = c.outputFile;
    ChildResult result = runChild(run);
    EXPECT_EQ(ChildEnd::notStarted, result.end);
    // For a child that did not start, status holds an errno value.
    EXPECT_EQ(c.error, result.status);
    EXPECT_EQ(0u, result.failure.find(c.failure)) << result.failure;
  }
}

// Two scratch folders never coincide, and removing one never reaches
// through a symbolic link into what it points at.
TEST_F(InScratchFolder, ScratchFoldersAreTheirOwnAndGoWhole) {
  // Both new folders are made inside the fixture's folder, so TearDown also removes the second
  // one, which the test leaves behind.
  setenv("TMPDIR", folder.c_str(), 1);
  std::optional<std::string> first = makeScratchFolder("run");
  std::optional<std::string> second = makeScratchFolder("run");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(folder, fs::path(*first).parent_path().string());

  std::string outside = writeFile("outside", "kept");
  fs::create_directories(*first + "/c/deeper");
  std::ofstream(*first + "/c/deeper/file") << "gone";
  // One link leads to a file and the next to a folder. Both targets lie outside the first folder
  // and must outlive it.
  fs::create_symlink(outside, *first + "/c/link");
  fs::create_directory_symlink(*second, *first + "/folder-link");
  EXPECT_TRUE(removeFolderTree(*first));
  EXPECT_FALSE(fs::exists(*first));
  EXPECT_EQ("kept", readFile(outside));
  EXPECT_TRUE(fs::is_directory(*second));
}

// Refused: whatever the batch line or DOSBox would change, and tails DOSBox
// would cut. The tail is a blank, then the arguments joined by blanks.
TEST(RefuseDosArguments, PassesPrintableAsciiOnlyAndUpToTheLongestTail) {
  // The leading blank takes one byte of the tail, which leaves one less than the maximum for a
  // single argument.
  const std::string longest(maxCommandTailLength - 1, 'x');
  // Arguments are counted from 1, and the first refused byte is named: 0xC3 for the accented
  // letter. Two arguments of 62 make 1 + 62 + 1 + 62 = 126 bytes and pass; one byte more makes 127
  // and is refused. The string with a zero byte needs its length, as a plain literal would end
  // there.
  const struct {
    std::vector<std::string> arguments;
    const char* refusal;  // a part of the message, or null when they pass
  } cases[] = {
      {{}, nullptr},
      {{"a  b", "!#$&'()*+,-./:;=?@[\\]^_`{}~", ""}, nullptr},
      {{"a<b"}, "argument 1 holds '<'"},
      {{"ok", ">b"}, "argument 2 holds '>'"},
      {{"a|b"}, "'|'"},
      {{"%1"}, "'%'"},
      {{"\"a\""}, "'\"'"},
      {{"a\rb"}, "byte 0x0D"},
      {{"a\nb"}, "byte 0x0A"},
      {{"a\tb"}, "byte 0x09"},
      {{std::string("a\0b", 3)}, "byte 0x00"},
      {{"\x7f"}, "byte 0x7F"},
      {{"caf\xc3\xa9"}, "byte 0xC3"},
      {{longest}, nullptr},
      {{longest + "x"}, "of 127 bytes"},
      {{std::string(62, 'x'), std::string(62, 'y')}, nullptr},
      {{std::string(62, 'x'), std::string(63, 'y')}, "of 127 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal == nullptr ? "passes" : c.refusal);
    std::optional<std::string> refusal = refuseDosArguments(c.arguments);
    if (c.refusal == nullptr) {
      // The streamed part is evaluated only when the check fails, so refusal is dereferenced only
      // when it holds a message.
      EXPECT_FALSE(refusal) << *refusal;
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
  }
}

// The check cannot be passed by: nothing is prepared for refused arguments.
TEST_F(InScratchFolder, RunInDosRefusesBeforeItPreparesAnything) {
  // PROG.COM was never written, yet the answer names the '>' of the argument, so the arguments are
  // checked first.
  DosResult result = runInDos(folder + "/PROG.COM", {"a>b"}, folder, 5);
  EXPECT_EQ(DosEnd::refused, result.end);
  EXPECT_NE(result.failure.find("'>'"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder + "/c"));
}

// What zarvo-dev run reports when NASM is not installed.
TEST_F(InScratchFolder, AssembleWithoutNasmSaysSo) {
  // PATH holds only the scratch folder, so the outcome is the same on a machine that has NASM.
  setenv("PATH", folder.c_str(), 1);
  AssembleResult result = assemble(folder + "/p.asm", folder + "/p.com");
  EXPECT_EQ(ChildEnd::notStarted, result.end);
  EXPECT_EQ(ENOENT, result.status);
  EXPECT_EQ("nasm: not found on PATH\n", result.messages);
  EXPECT_FALSE(assembled(result));
}
