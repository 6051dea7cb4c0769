// SPDX-License-Identifier: MIT
#include "dev/running/test_report.h"

#include "dev/analysis/visible_bytes.h"
#include "dev/running/child_process.h"
#include "dev/running/processes.h"
#include "dev/running/test_case.h"

#include <cstdio>

namespace {

// The text indented by `margin`, every line ending in a line end.
std::string indented(std::string_view text, std::string_view margin) {
  std::string result;
  // The rest is taken line by line: "a\nb" with a margin of two spaces gives "  a\n  b\n". A line
  // end at the very end starts no further line, and an empty text gives nothing.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    result.append(margin);
    result.append(text.substr(0, end));
    result += '\n';
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return result;
}

// A YAML string in double quotes, where a backslash starts an escape: the
// one a visible byte is written with is doubled, so YAML reads it back.
std::string yamlString(std::string_view text) {
  std::string result = "\"";
  // The bytes are made visible first and escaped after, so the backslashes that step adds are
  // doubled too.
  for (char c : visibleBytes(text)) {
    if (c == '"' || c == '\\')
      result += '\\';
    result += c;
  }
  return result + "\"";
}

// A TAP description: "#" would start a directive.
std::string tapDescription(std::string_view text) {
  std::string result;
  for (char c : visibleBytes(text)) {
    if (c == '#')
      result += '\\';
    result += c;
  }
  return result;
}

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

// Compares the texts as visible bytes by running diff on two scratch files. Their names are fixed,
// so two calls at the same time need different folders. What goes wrong comes back as a note in
// parentheses in place of the diff.
std::string unifiedDiff(const std::string& folder, std::string_view before,
                        std::string_view after, const std::string& beforeLabel,
                        const std::string& afterLabel) {
  if (before == after)
    return "";
  const std::string beforePath = folder + "/diff-before";
  const std::string afterPath = folder + "/diff-after";
  if (!writeScratchFile(beforePath, visibleBytes(before, true)) ||
      !writeScratchFile(afterPath, visibleBytes(after, true)))
    return "(cannot write the texts to compare into the scratch folder)\n";
  ChildRun diff;
  // The labels stand in the diff's heading instead of the scratch paths. The text before goes
  // first, so what it alone holds is marked "-" and what is new "+".
  diff.arguments = {"diff",      "-u",      "--label",  visibleBytes(beforeLabel),
                    "--label",   visibleBytes(afterLabel), beforePath, afterPath};
  ChildResult result = runChild(diff);
  // Both go before the outcome is looked at, so no return below leaves them behind.
  std::remove(beforePath.c_str());
  std::remove(afterPath.c_str());
  // diff exits with 1 when its inputs differ, which is the result wanted here, and with more than
  // 1 on trouble.
  if (result.end == ChildEnd::exited && result.status == 1)
    return result.output;
  if (result.end == ChildEnd::notStarted)
    return "(no diff shown: " + result.failure + "; on Debian: apt-get install diffutils)\n";
  return "(no diff shown: diff failed)\n" + result.output;
}

std::string textResultLine(const TestCase& test, const TestResult& result, bool withDetails) {
  if (result.passed)
    return "PASS " + test.name + "\n";
  std::string line = "FAIL " + test.name + ": " + result.reason + "\n";
  // runAndPrint leaves the details out under --update, where updateExpectedFiles shows the changes
  // itself.
  if (withDetails)
    line += result.details;
  return line;
}

// The number counts from 1, to agree with the plan "1..N" that runTest prints first.
std::string tapResultLines(std::size_t number, const TestCase& test, const TestResult& result) {
  const std::string description = tapDescription(test.name);
  if (result.passed)
    return "ok " + std::to_string(number) + " - " + description + "\n";
  std::string lines = "not ok " + std::to_string(number) + " - " + description + "\n";
  lines += "  ---\n";
  lines += "  message: " + yamlString(result.reason) + "\n";
  // A literal block needs no escapes, but its lines must stand deeper than the key: four spaces
  // against two.
  if (!result.details.empty())
    lines += "  diff: |\n" + indented(result.details, "    ");
  lines += "  ...\n";
  return lines;
}

// Serves attributes as well as element text, so both kinds of quote are escaped.
std::string xmlText(std::string_view text) {
  std::string result;
  for (char c : text) {
    switch (c) {
    case '&':
      result += "&amp;";
      continue;
    case '<':
      result += "&lt;";
      continue;
    case '>':
      result += "&gt;";
      continue;
    case '"':
      result += "&quot;";
      continue;
    case '\'':
      result += "&apos;";
      continue;
    case '\n':
      result += '\n';
      continue;
    default:
      break;
    }
    // XML 1.0 holds no control character but tab and the line ends, and
    // the report is UTF-8: every other byte is written out.
    const auto byte = static_cast<unsigned char>(c);
    // A character of several bytes is written out byte by byte, since each call sees one.
    if (byte >= 0x20 && byte <= 0x7E)
      result += c;
    else
      result += visibleBytes(std::string_view(&c, 1));
  }
  return result;
}

// Results pair with tests by index. The totals are summed first because the opening tags carry
// them.
std::string junitReport(const std::vector<TestCase>& tests,
                        const std::vector<TestResult>& results) {
  std::size_t failures = 0;
  double total = 0;
  for (const TestResult& result : results) {
    failures += result.passed ? 0 : 1;
    // This adds up the tests' own times, so with several jobs it can exceed the time the whole run
    // took.
    total += result.seconds;
  }
  const std::string counts = "tests=\"" + std::to_string(tests.size()) + "\" failures=\"" +
                             std::to_string(failures) + "\" errors=\"0\"";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites " + counts + " time=\"" + seconds(total) + "\">\n";
  xml += "  <testsuite name=\"zarvo-dev test\" " + counts + " skipped=\"0\" time=\"" +
         seconds(total) + "\">\n";
  for (std::size_t i = 0; i < tests.size(); ++i) {
    const TestCase& test = tests[i];
    const TestResult& result = results[i];
    xml += "    <testcase name=\"" + xmlText(test.name) + "\" classname=\"" +
           xmlText(test.group) + "\" time=\"" + seconds(result.seconds) + "\"";
    if (result.passed) {
      xml += "/>\n";
      continue;
    }
    xml += ">\n      <failure message=\"" + xmlText(result.reason) + "\">" +
           xmlText(result.details) + "</failure>\n";
    // Only a failed test gets this far, so the messages of a passed one are not in the report.
    if (!result.messages.empty())
      xml += "      <system-err>" + xmlText(result.messages) + "</system-err>\n";
    xml += "    </testcase>\n";
  }
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
}
