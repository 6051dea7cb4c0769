// SPDX-License-Identifier: MIT
#include "dev/analysis/visible_bytes.h"

#include "dev/running/child_process.h"
#include "dev/running/test_case.h"
#include "dev/running/test_report.h"

#include <gtest/gtest.h>

#include <string>

// Checks the text that a test run shows: bytes made visible, XML escaping, plain and TAP result
// lines, the JUnit report, test names and unified diffs. The expected strings are mostly whole
// outputs, so a change in layout fails here. testCase and failed build the inputs for the line and
// report tests. Only the diff test uses the disk and an outside program.
TEST(VisibleBytes, WritesOutWhatDoesNotShowAsItself) {
  // A backslash in the text is doubled, so a real tab, shown as \t, differs from a backslash
  // followed by t. With keepLineFeeds a line feed still breaks the line, but the CR before it is
  // shown. The text that starts with a zero byte needs its length.
  const struct {
    std::string text;
    bool keepLineFeeds;
    const char* shown;
  } cases[] = {
      {"mov ax, 5", false, "mov ax, 5"},
      {"a\tb", false, "a\\tb"},
      {"dir\\file \\t", false, "dir\\\\file \\\\t"},
      {"line\r\n", false, "line\\r\\n"},
      {"line\r\nnext", true, "line\\r\nnext"},
      {std::string("\0\x1a\x1b\x7f", 4), false, "\\x00\\x1A\\x1B\\x7F"},
      {"\x80\xe9\xff~ ", false, "\\x80\\xE9\\xFF~ "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.shown, visibleBytes(c.text, c.keepLineFeeds));
  }
}

TEST(XmlText, EscapesMarkupAndBytesXmlCannotHold) {
  EXPECT_EQ("a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;", xmlText("a <b> & \"c\" 'd'"));
  // The line feed stays as it is, while the tab, the CR and the bytes 0x01 and 0xE9 come out as
  // backslash escapes.
  EXPECT_EQ("one\ntwo\\t\\r\\x01\\xE9", xmlText("one\ntwo\t\r\x01\xe9"));
}

namespace {

TestCase testCase(const char* name) {
  TestCase test;
  test.name = name;
  // The JUnit report gives the group as the classname.
  test.group = ".";
  return test;
}

// passed keeps its default, which the reports count as a failure. 1.25 is exact in binary, so the
// times add up without rounding.
TestResult failed(const char* reason, const char* details) {
  TestResult result;
  result.reason = reason;
  result.details = details;
  result.seconds = 1.25;
  return result;
}

}  // namespace

TEST(TestResultLines, ShowPassAndFailWithTheirDetails) {
  TestResult passed;
  passed.passed = true;
  const TestResult failure = failed("output differs", "--- a.out\n+++ output\n");
  EXPECT_EQ("PASS hello\n", textResultLine(testCase("hello"), passed, true));
  EXPECT_EQ("FAIL w/a: output differs\n--- a.out\n+++ output\n",
            textResultLine(testCase("w/a"), failure, true));
  // The last argument leaves out only the details; the reason stays on the line.
  EXPECT_EQ("FAIL w/a: output differs\n", textResultLine(testCase("w/a"), failure, false));

  EXPECT_EQ("ok 1 - hello\n", tapResultLines(1, testCase("hello"), passed));
  // In TAP a # after the name begins a directive, so the one in the name gets a backslash. The
  // details are indented by four blanks to stay inside the YAML block under "diff: |".
  EXPECT_EQ("not ok 12 - no\\#1\\t\n"
            "  ---\n"
            "  message: \"output differs\"\n"
            "  diff: |\n"
            "    --- a.out\n"
            "    +++ output\n"
            "  ...\n",
            tapResultLines(12, testCase("no#1\t"), failure));
  // With empty details there is no diff key. The tab first becomes \t, and its backslash is then
  // doubled for the quoted YAML string, as the quotes are escaped.
  EXPECT_EQ("not ok 2 - x\n  ---\n  message: \"'x.err' says \\\"a\\\\tb\\\"\"\n  ...\n",
            tapResultLines(2, testCase("x"), failed("'x.err' says \"a\tb\"", "")));
}

TEST(JunitReport, CountsTheTestsAndQuotesTheFailures) {
  TestResult passed;
  passed.passed = true;
  passed.seconds = 0.5;
  TestResult failure = failed("exit code 3, expected 0", "-a\\r\n+<b>\n");
  failure.messages = "p.t:2: error: x & y\n";
  // The total time is 0.5 + 1.25 = 1.750. The CR in the details is already written out as a
  // backslash and r, so only the markup characters change.
  const std::string xml =
      junitReport({testCase("ok"), testCase("bad")}, {passed, failure});
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites tests=\"2\" failures=\"1\" errors=\"0\" time=\"1.750\">\n"
            "  <testsuite name=\"zarvo-dev test\" tests=\"2\" failures=\"1\" errors=\"0\""
            " skipped=\"0\" time=\"1.750\">\n"
            "    <testcase name=\"ok\" classname=\".\" time=\"0.500\"/>\n"
            "    <testcase name=\"bad\" classname=\".\" time=\"1.250\">\n"
            "      <failure message=\"exit code 3, expected 0\">-a\\r\n+&lt;b&gt;\n</failure>\n"
            "      <system-err>p.t:2: error: x &amp; y\n</system-err>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n",
            xml);
  // No tests still give a complete document with one empty suite.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites tests=\"0\" failures=\"0\" errors=\"0\" time=\"0.000\">\n"
            "  <testsuite name=\"zarvo-dev test\" tests=\"0\" failures=\"0\" errors=\"0\""
            " skipped=\"0\" time=\"0.000\">\n"
            "  </testsuite>\n"
            "</testsuites>\n",
            junitReport({}, {}));
}

// Only a dot in the file name counts, so "a.b/noext" keeps its folder's dot. A name that is
// nothing but an extension leaves an empty stem.
TEST(TestStem, TakesTheExtensionOffTheFileName) {
  const struct {
    const char* source;
    const char* stem;
  } cases[] = {
      {"hello.peb", "hello"},     {"w/hello.peb", "w/hello"}, {"a.b/c.d.peb", "a.b/c.d"},
      {"a.b/noext", "a.b/noext"}, {"prog.", "prog"},          {".peb", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(c.stem, testStem(c.source));
  }
}

TEST(UnifiedDiff, ShowsVisibleBytesUnderTheLabels) {
  std::optional<std::string> folder = makeScratchFolder("unified_diff_test");
  ASSERT_TRUE(folder);
  // Equal texts give an empty diff; this is checked even where the diff program is missing.
  EXPECT_EQ("", unifiedDiff(*folder, "same\r\n", "same\r\n", "a", "b"));
  // The \t in "t\two" is a real tab, so the changed line appears in the diff as t, then \t, then
  // wo.
  const std::string diff = unifiedDiff(*folder, "one\r\ntwo\r\n", "one\r\nt\two\r\n", "x.out",
                                       "output");
  // This comes before the check for diff because GTEST_SKIP leaves the test at once and the folder
  // would remain.
  removeFolderTree(*folder);
  if (!findProgram("diff"))
    GTEST_SKIP() << "diff not found (apt-get install diffutils)";
  EXPECT_EQ("--- x.out\n+++ output\n@@ -1,2 +1,2 @@\n one\\r\n-two\\r\n+t\\two\\r\n", diff);
}
