// SPDX-License-Identifier: MIT
#include "definitions/tool_interface.h"
#include "dev/running/cover.h"

#include "../../scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr const char* definition = "/.\n!say (%e)\n  !E put %1\n!\n!put (%s)\n+ mov ax, %1\n!\n"
                                   "!unused\n!\n/.\n";

std::string counted(const CoverageCounts& counts) {
  std::string text;
  for (const DefinitionCount& found : counts.definitions)
    for (const RuleCount& rule : found.rules)
      text += found.name + ":" + std::to_string(rule.line) + " " +
              std::to_string(rule.statements) + "\n";
  return text;
}

}  // namespace

class Coverage : public InScratchDirectory {};

TEST_F(Coverage, CountsGeneratedStatementsAndSumsOverSources) {
  writeFile("t.def", definition);
  writeFile("a.t", "say x\nput y\n");
  writeFile("b.t", "put z\n");
  CoverageCounts counts;
  EXPECT_EQ(0, countCoverage("a.t", "", counts).exitCode);
  EXPECT_EQ("t.def:2 1\nt.def:5 2\nt.def:8 0\n", counted(counts));
  const CountedCompile second = countCoverage("b.t", "", counts);
  EXPECT_EQ(0, second.exitCode);
  EXPECT_EQ("", second.report);
  EXPECT_EQ("t.def:2 1\nt.def:5 3\nt.def:8 0\n", counted(counts));
  // Nothing is left behind, and this process's own run is untouched.
  EXPECT_FALSE(std::filesystem::exists("code.$$$"));
  EXPECT_EQ(nullptr, state.observer);
}

// A failed compile keeps what its statements took before the error and
// gives zarvo's exit code and the report in the GNU form.
TEST_F(Coverage, KeepsTheCountsOfAFailedCompile) {
  writeFile("t.def", definition);
  writeFile("bad.t", "put y\nsay a b\n");
  CoverageCounts counts;
  const CountedCompile compile = countCoverage("bad.t", "", counts);
  EXPECT_EQ(5, compile.exitCode);
  EXPECT_EQ("bad.t:2: error: error 5", compile.report);
  EXPECT_EQ("t.def:2 1\nt.def:5 1\nt.def:8 0\n", counted(counts));

  const CountedCompile missing = countCoverage("missing.t", "", counts);
  EXPECT_EQ(2, missing.exitCode);
  EXPECT_EQ("Runtime error 2: cannot open 'missing.t': No such file or directory",
            missing.report);
}

// A compile in another folder reads that folder's definition, which is named
// with the folder and counted apart from one of the same name here.
TEST_F(Coverage, NamesTheDefinitionsOfAnotherFolderWithIt) {
  std::filesystem::create_directory("sub");
  writeFile("t.def", definition);
  writeFile("sub/t.def", "/.\n!(%x)\n!\n/.\n");
  writeFile("a.t", "put y\n");
  writeFile("sub/a.t", "anything\n");
  CoverageCounts counts;
  countCoverage("a.t", "", counts);
  countCoverage("a.t", "sub", counts);
  countCoverage("a.t", "sub/", counts);
  EXPECT_EQ("t.def:2 0\nt.def:5 1\nt.def:8 0\nsub/t.def:2 2\n", counted(counts));
}

// A definition reached under another name, through a symbolic link or a
// hard link, from another folder or this one, is one file: counted once,
// under the name it was first read by.
TEST_F(Coverage, CountsADefinitionReachedThroughALinkOnce) {
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("hard");
  writeFile("t.def", definition);
  std::filesystem::create_symlink("../t.def", "sub/t.def");
  std::filesystem::create_hard_link("t.def", "hard/t.def");
  std::filesystem::create_symlink("t.def", "u.def");
  writeFile("a.t", "put y\n");
  writeFile("sub/b.t", "say x\n");
  writeFile("hard/c.t", "put z\n");
  writeFile("d.u", "unused\n");
  CoverageCounts counts;
  countCoverage("a.t", "", counts);
  countCoverage("b.t", "sub", counts);
  countCoverage("c.t", "hard", counts);
  countCoverage("d.u", "", counts);
  EXPECT_EQ("t.def:2 1\nt.def:5 3\nt.def:8 1\n", counted(counts));
}

TEST(CoverageReport, ListsEveryRuleAndNotesTheUnusedOnes) {
  CoverageCounts counts;
  counts.definitions.push_back({"peb.def", {{3, "!print (%s)", 4}, {7, "!x\t(%y)", 0}}});
  EXPECT_EQ("peb.def:3: 4 '!print (%s)'\n"
            "peb.def:7: note: rule '!x\\t(%y)' took no statement of these sources "
            "[-Wunused-rule]\n",
            coverageReport(counts, false));
  EXPECT_EQ("{\"definition\":\"peb.def\",\"rule_line\":3,\"pattern\":\"!print (%s)\","
            "\"statements\":4}\n"
            "{\"definition\":\"peb.def\",\"rule_line\":7,\"pattern\":\"!x\\t(%y)\","
            "\"statements\":0}\n",
            coverageReport(counts, true));
}

// Counts of the same definition add up; a definition that changed between
// two compiles (other rules) is kept apart rather than mixed.
TEST(AddCoverage, SumsOnlyTheSameRules) {
  CoverageCounts counts;
  counts.definitions.push_back({"a.def", {{2, "!x", 1}, {4, "!y", 0}}});
  CoverageCounts more;
  more.definitions.push_back({"a.def", {{2, "!x", 2}, {4, "!y", 5}}});
  more.definitions.push_back({"a.def", {{2, "!z", 1}}});
  addCoverage(counts, more);
  ASSERT_EQ(2u, counts.definitions.size());
  EXPECT_EQ(3u, counts.definitions[0].rules[0].statements);
  EXPECT_EQ(5u, counts.definitions[0].rules[1].statements);
  EXPECT_EQ("!z", counts.definitions[1].rules[0].pattern);
}

// Names differ, the file is one: summed under the first name. Two files of
// other names stay apart, and so do unknown files (inode 0) of other names.
TEST(AddCoverage, SumsOneFileUnderItsFirstName) {
  CoverageCounts counts;
  counts.definitions.push_back({"w/a.def", {{2, "!x", 1}}, 7, 100});
  CoverageCounts more;
  more.definitions.push_back({"v/a.def", {{2, "!x", 2}}, 7, 100});
  more.definitions.push_back({"u/a.def", {{2, "!x", 4}}, 7, 101});
  more.definitions.push_back({"x/a.def", {{2, "!x", 8}}, 0, 0});
  more.definitions.push_back({"y/a.def", {{2, "!x", 16}}, 0, 0});
  addCoverage(counts, more);
  ASSERT_EQ(4u, counts.definitions.size());
  EXPECT_EQ("w/a.def", counts.definitions[0].name);
  EXPECT_EQ(3u, counts.definitions[0].rules[0].statements);
  EXPECT_EQ("u/a.def", counts.definitions[1].name);
  EXPECT_EQ("x/a.def", counts.definitions[2].name);
  EXPECT_EQ("y/a.def", counts.definitions[3].name);
}
