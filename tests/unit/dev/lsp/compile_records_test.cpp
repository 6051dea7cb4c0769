// SPDX-License-Identifier: MIT
#include "dev/lsp/features/source_check.h"

#include "../../scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Compiles small sources against this definition and checks the records that tell which statements
// ran, what they wrote and included, and where an error arose. The rules are chosen for that:
// `say` generates a `put`, `put` writes a line, `use` includes a file, `bad` fails and `go` keeps
// generating itself. The first two tests go through traceSource, for a finished and for a stopped
// compile. The last takes the raw record bytes from runIsolated and feeds readCompileRecords
// shortened and altered copies.
constexpr const char* definition =
    "/.\n!say (%e)\n  !E put %1\n!\n!put (%s)\n+ mov ax, %1\n!\n!use (%f)\n !i %1\n!\n"
    "!bad\n !E ;! bad is refused\n!\n!go\n !E go\n !E go\n!\n/.\n";

std::string here() { return std::filesystem::current_path().string(); }

// Answers null for every lookup, so the text compiled is what the tests wrote to disk.
OverlayLookup noOverlay() {
  return [](const std::string&, const std::string&) -> const std::string* { return nullptr; };
}

// What a statement shows: TEXT@FILE:LINE/DEPTH [captures] {writes}.
std::string shown(const SourceTrace& trace, const TracedStatement& statement) {
  std::string text = std::string(statement.text) + "@" + std::string(trace.fileOf(statement.source)) +
                     ":" + std::to_string(statement.line) + "/" + std::to_string(statement.depth);
  // Captures of all statements share one array; a statement owns the run of captureCount entries
  // from firstCapture. Writes are laid out the same way.
  for (std::uint32_t i = 0; i < statement.captureCount; ++i)
    text += " [" + std::string(trace.compile.captures[statement.firstCapture + i]) + "]";
  for (std::uint32_t i = 0; i < statement.writeCount; ++i)
    text += " {" + std::string(trace.compile.writes[statement.firstWrite + i].text) + "}";
  if (statement.included)
    text += " <" + std::string(trace.fileOf(*statement.included)) + ">";
  return text;
}

}  // namespace

// The tests write files by relative name but trace them through here(), so both must mean the same
// current folder.
class CompileRecordsTest : public InScratchDirectory {};

TEST_F(CompileRecordsTest, TellTheStatementsWritesIncludesAndTheError) {
  writeFile("t.def", definition);
  writeFile("b.t", "put y\n");
  writeFile("a.t", "say x\nuse b.t\nput \xe9\nbad\n");
  const SourceTrace trace = traceSource(here() + "/a.t", RunLimits{}, noOverlay());
  std::string all;
  for (const TracedStatement& statement : trace.compile.statements)
    all += shown(trace, statement) + "\n";
  // A generated statement follows its parent with the same line and a depth one higher, and an
  // included file's statements follow the `use` with their own line numbers. The lone byte 0xE9,
  // which is not valid UTF-8, must come through unchanged.
  EXPECT_EQ(all,
            "say x@a.t:1/0 [x]\nput x@a.t:1/1 [x] { mov ax, x}\nuse b.t@a.t:2/0 [b.t] <b.t>\n"
            "put y@b.t:1/0 [y] { mov ax, y}\nput \xe9@a.t:3/0 [\xe9] { mov ax, \xe9}\nbad@a.t:4/0\n");
  const std::vector<const TracedStatement*> first = trace.statementsOn(1, true);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1]->text, "put x");
  EXPECT_EQ(trace.statementsOn(1, false).size(), 1u);
  EXPECT_TRUE(trace.statementsOn(5, true).empty());
  // The definition comes first, then the include; the main source itself is not listed.
  EXPECT_EQ(trace.filesUsed,
            (std::vector<std::string>{here() + "/t.def", here() + "/b.t"}));

  ASSERT_TRUE(trace.error);
  const TracedError& error = *trace.error;
  EXPECT_EQ(error.number, 5);
  EXPECT_EQ(error.source, "a.t");
  EXPECT_EQ(error.mainLine, 4u);
  EXPECT_EQ(error.statement, ";! bad is refused");
  EXPECT_EQ(error.chain, std::vector<std::string>{"bad"});
  ASSERT_FALSE(error.notes.empty());
  EXPECT_NE(error.notes.back().find("bad is refused"), std::string::npos) << error.notes.back();
  EXPECT_FALSE(error.closest.empty());
}

// A child killed at the time bound has told the statement it was running:
// here an include that reads for ever, or a body that runs itself twice
// (stopped by the bound or by the engine's limit of rule bodies, error 40).
TEST_F(CompileRecordsTest, AStoppedCompileIsOnTheStatementThatRan) {
  writeFile("t.def", definition);
  std::filesystem::create_symlink("/dev/zero", "zero.t");
  writeFile("a.t", "say x\nput y\nuse zero.t\nput z\n");
  writeFile("b.t", "say x\nput y\ngo\nput z\n");
  RunLimits limits;
  // Short enough to keep the test quick; the message gives the same bound in seconds, 0.3.
  limits.milliseconds = 300;
  const SourceTrace read = traceSource(here() + "/a.t", limits, noOverlay());
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->message, "compile stopped after 0.3 s");
  EXPECT_EQ(read.error->mainLine, 3u);
  const SourceTrace ran = traceSource(here() + "/b.t", limits, noOverlay());
  ASSERT_TRUE(ran.error);
  EXPECT_EQ(ran.error->mainLine, 3u) << ran.error->message;
}

// Records cut anywhere, as a kill leaves them, or changed bytes: a prefix of
// what was told, never a crash.
TEST_F(CompileRecordsTest, CutOrDamagedRecordsReadAsAPrefix) {
  writeFile("t.def", definition);
  writeFile("b.t", "put y\n");
  writeFile("a.t", "say x\nuse b.t\nput z\nbad\n");
  const IsolatedResult run = runIsolated(here(), recordCompile, "a.t", RunLimits{}, noOverlay());
  const std::string& bytes = run.output;
  const CompileRecords whole = readCompileRecords(bytes);
  // Six: "say x", its "put x", "use b.t", "put y" from b.t, "put z" and "bad". The asserts make
  // sure there are statements, an error and tokens for the cuts to lose.
  ASSERT_EQ(whole.statements.size(), 6u);
  ASSERT_TRUE(whole.error);
  ASSERT_FALSE(whole.tokens.empty());
  std::size_t before = 0;
  std::size_t tokensBefore = 0;
  bool errorBefore = false;
  // Runs from no bytes up to and including all of them, so the last round reads the whole output.
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    const CompileRecords cut = readCompileRecords(bytes.substr(0, size));
    // One more byte may complete a record but must not take back one already read.
    EXPECT_GE(cut.statements.size(), before) << size;
    EXPECT_GE(cut.tokens.size(), tokensBefore) << size;
    before = cut.statements.size();
    tokensBefore = cut.tokens.size();
    // The error comes after the statements, the tokens after the error.
    EXPECT_TRUE(cut.error || !errorBefore) << size;
    errorBefore = cut.error.has_value();
    // An error that can be read means that every statement before it was read as well.
    if (cut.error) {
      EXPECT_EQ(cut.statements.size(), whole.statements.size()) << size;
    }
    if (!cut.tokens.empty()) {
      EXPECT_TRUE(cut.error) << size;
    }
  }
  EXPECT_EQ(before, whole.statements.size());
  EXPECT_EQ(tokensBefore, whole.tokens.size());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    // The mask is not zero, so the byte differs from the original at every position.
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    const CompileRecords read = readCompileRecords(damaged);
    // One changed byte may yield at most one statement too many, here seven instead of six.
    EXPECT_LE(read.statements.size(), whole.statements.size() + 1) << at;
    for (const TracedStatement& statement : read.statements)
      EXPECT_LT(statement.rule, read.rules.size());
  }
  // A line of JSON is not taken for a statement record.
  EXPECT_TRUE(readCompileRecords("{\"event\":\"error\"}\n").statements.empty());
}
