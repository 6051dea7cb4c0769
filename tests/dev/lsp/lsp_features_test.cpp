// SPDX-License-Identifier: MIT
// The language server's features where a document is hostile: hovers on
// lines that generate much, and checks that run past their bounds.

#include "lsp_fixture.h"

#include <cstdlib>

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A hover stays small on any line: at most 20 lines of assembly and 20
// statements, each line cut, then what it left out and the rule's place.
TEST_F(LanguageServer, HoverStaysSmallOnAnyLine) {
  initialize();
  std::string definition = "/.\n!many\n";
  for (int i = 1; i <= 30; ++i)
    definition += "+ line " + std::to_string(i) + "\n";
  definition += "!\n!long (%x)\n+ db %1%1%1\n!\n!go\n !E go\n !E go\n!\n/.\n";
  writeFile(path("big.def"), definition);
  const std::string longText(240, 'x');
  const Json diagnostics = open("a.big", "many\nlong " + longText + "\ngo\n");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 2);
  const struct {
    std::uint32_t line;
    std::size_t writes;    // "code '" lines shown
    const char* leftOut;   // what the last line says, or "" for nothing left out
  } cases[] = {
      {0, 20, "\xe2\x80\xa6 10 more lines (the rule: [big.def:2]("},
      {1, 1, ""},
      {2, 0, " more statements (the rule: [big.def:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string shown = at("textDocument/hover", "a.big", c.line, 0)["result"]["contents"]["value"];
    const std::vector<std::string> lines = linesOf(shown);
    EXPECT_LE(lines.size(), 70u) << shown.substr(0, 2000);
    EXPECT_EQ(countOf(shown, "  code '"), c.writes);
    for (const std::string& line : lines)
      EXPECT_LE(line.size(), 300u) << line.substr(0, 80);
    if (*c.leftOut == '\0') {
      EXPECT_EQ(shown.find("\xe2\x80\xa6 "), std::string::npos) << shown;
    } else {
      EXPECT_NE(lines.back().find(c.leftOut), std::string::npos) << lines.back();
      EXPECT_NE(lines.back().find(uri("big.def") + "#L"), std::string::npos) << lines.back();
    }
  }
  // The long capture and the line it writes are cut, their starts kept.
  const std::string cut = at("textDocument/hover", "a.big", 1, 0)["result"]["contents"]["value"];
  EXPECT_NE(cut.find("%1 'xxxx"), std::string::npos) << cut.substr(0, 400);
  EXPECT_EQ(cut.find(longText), std::string::npos);
}

// NASM past the time bound: its stop says the bound as the client set it.
TEST_F(LanguageServer, AnAssemblyPastTheBoundSaysTheBound) {
  if (std::system("command -v nasm >/dev/null") != 0)
    GTEST_SKIP() << "nasm not found (apt-get install nasm)";
  initialize(Json::object(), {{"compileTimeout", 300}, {"nasm", true}});
  // NASM's preprocessor counts for minutes.
  writeFile(path("spin.def"),
            "/.\n!spin\n+ %%assign i 0\n+ %%rep 1000000\n+ %%rep 1000000\n+ %%assign i i+1\n"
            "+ %%endrep\n+ %%endrep\n!\n/.\n");
  const Json diagnostics = open("a.spin", "spin\n");
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
  EXPECT_EQ(diagnostics[0]["source"], "nasm");
  EXPECT_EQ(diagnostics[0]["message"], "assembly stopped after 0.3 s");
}

}  // namespace
