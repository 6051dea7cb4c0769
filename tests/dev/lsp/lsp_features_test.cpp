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

namespace {

// The semantic tokens of an answer as "LINE START LENGTH KIND MODIFIERS",
// lines from 1 and starts in columns, as zarvo-dev tokens prints them.
std::vector<std::string> absoluteTokens(const Json& data) {
  std::vector<std::string> tokens;
  std::uint32_t line = 0;
  std::uint32_t start = 0;
  for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
    const std::uint32_t delta = data[i];
    line += delta;
    start = delta == 0 && i > 0 ? start + data[i + 1].get<std::uint32_t>() : data[i + 1].get<std::uint32_t>();
    tokens.push_back(std::to_string(line + 1) + " " + std::to_string(start) + " " +
                     data[i + 2].dump() + " " + data[i + 3].dump() + " " + data[i + 4].dump());
  }
  return tokens;
}

std::vector<std::string> printedTokens(const std::string& folder, const std::string& program,
                                       const std::string& file) {
  const Json printed = Json::parse(commandOutput(folder, {program, "tokens", file}));
  std::vector<std::string> tokens;
  for (const Json& token : printed["tokens"])
    tokens.push_back(token[0].dump() + " " + token[1].dump() + " " + token[2].dump() + " " +
                     token[3].dump() + " " + token[4].dump());
  return tokens;
}

}  // namespace

// Tokens of a program and of a definition: what zarvo-dev tokens prints of
// the same text, whole or for a range of lines, in the legend announced.
TEST_F(LanguageServer, SemanticTokensAreWhatTokensPrints) {
  const Json capabilities = initialize()["result"]["capabilities"]["semanticTokensProvider"];
  EXPECT_EQ(capabilities["legend"]["tokenTypes"],
            Json({"keyword", "operator", "variable", "function", "number", "string", "comment"}));
  EXPECT_EQ(capabilities["legend"]["tokenModifiers"], Json({"declaration"}));
  for (const std::string file : {"fizzbuzz.peb", "peb.def"}) {
    SCOPED_TRACE(file);
    open(file, readFile(path(file)));
    const Json full = request(client, "textDocument/semanticTokens/full",
                              {{"textDocument", {{"uri", uri(file)}}}});
    const std::vector<std::string> expected = printedTokens(scratch, program, file);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(absoluteTokens(full["result"]["data"]), expected);
    const Json range = request(client, "textDocument/semanticTokens/range",
                               {{"textDocument", {{"uri", uri(file)}}},
                                {"range", {{"start", {{"line", 4}, {"character", 0}}},
                                           {"end", {{"line", 6}, {"character", 0}}}}}});
    std::vector<std::string> within;
    for (const std::string& token : expected) {
      const int line = std::stoi(token);
      if (line >= 5 && line <= 7)
        within.push_back(token);
    }
    EXPECT_EQ(absoluteTokens(range["result"]["data"]), within);
  }
  // Columns in UTF-16 units: "Ã©" is one, the emoji two.
  open("prog.bytes", readFile(path("prog.bytes")));
  const Json units = request(client, "textDocument/semanticTokens/full",
                             {{"textDocument", {{"uri", uri("prog.bytes")}}}});
  EXPECT_EQ(absoluteTokens(units["result"]["data"]),
            (std::vector<std::string>{"1 0 3 0 0", "1 4 4 5 0", "2 0 5 0 0", "2 6 1 5 0",
                                      "3 0 3 0 0", "3 4 4 5 0", "3 8 1 1 0", "3 15 1 1 0"}));
  // A program past a mistake has the tokens of the lines up to it.
  open("half.peb", "use \"lib.peb\"\nvar n: int\nn := (1\nn := 2\n");
  const Json half = request(client, "textDocument/semanticTokens/full",
                            {{"textDocument", {{"uri", uri("half.peb")}}}});
  const std::vector<std::string> told = absoluteTokens(half["result"]["data"]);
  ASSERT_FALSE(told.empty());
  EXPECT_LE(std::stoi(told.back()), 3);
}

// Completion in a program: the statements at the start of a line, in rule
// order, as snippets with a placeholder per capture; in a capture that names
// a variable, the names declared above; nothing where a name is declared.
TEST_F(LanguageServer, CompletionOffersStatementsAndDeclaredNames) {
  initialize();
  const std::string text =
      "use \"lib.peb\"\nvar count: int\nvar cost: int\ncount := 3\nprint co\nwri\nprint c\n";
  open("c.peb", text);
  const struct {
    std::uint32_t line, column;
    std::vector<std::string> labels;  // the first ones offered, in order
    std::uint32_t from, to;           // the columns the item replaces
  } cases[] = {
      {5, 3, {"write text", "writeln", "writeln text"}, 0, 3},
      {5, 1000000000, {"write text", "writeln", "writeln text"}, 0, 3},
      {0, 0, {"--text", "type name = type", "var name: type", "use file"}, 0, 0},
      {4, 8, {"count", "cost"}, 6, 8},
      {6, 7, {"count", "cost"}, 6, 7},
      {3, 2, {"count", "cost"}, 0, 2},
      {1, 6, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.column));
    const Json items = at("textDocument/completion", "c.peb", c.line, c.column)["result"]["items"];
    std::vector<std::string> labels;
    for (const Json& item : items)
      if (labels.size() < c.labels.size())
        labels.push_back(item["label"]);
    EXPECT_EQ(labels, c.labels);
    if (c.labels.empty() || items.empty()) {
      EXPECT_TRUE(items.empty()) << items.dump();
      continue;
    }
    EXPECT_EQ(items[0]["textEdit"]["range"]["start"]["character"], c.from);
    EXPECT_EQ(items[0]["textEdit"]["range"]["end"]["character"], c.to);
    for (std::size_t i = 1; i < items.size(); ++i)
      EXPECT_LT(items[i - 1]["sortText"].get<std::string>(), items[i]["sortText"].get<std::string>());
  }
  const Json write = at("textDocument/completion", "c.peb", 5, 3)["result"]["items"][0];
  EXPECT_EQ(write["textEdit"]["newText"], "write ${1:text}");
  EXPECT_EQ(write["insertTextFormat"], 2);
  EXPECT_NE(write["detail"].get<std::string>().find("rule peb.def:"), std::string::npos);
  const Json name = at("textDocument/completion", "c.peb", 4, 8)["result"]["items"][0];
  EXPECT_EQ(name["kind"], 6);
  EXPECT_EQ(name["detail"], "declared at line 2");
}

// Lines past 65535 are counted on, as zarvo-dev counts them: the error, the
// hover and the tokens are at the line itself, not wrapped.
TEST_F(LanguageServer, LinesPast65535AreCountedOn) {
  initialize();
  std::string text;
  for (int i = 0; i < 70000; ++i)
    text += "say x" + std::to_string(i) + "\n";
  text += "nothing takes this\n";
  const Json diagnostics = open("far.bytes", text);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 70000);
  const std::string hover =
      at("textDocument/hover", "far.bytes", 69999, 0)["result"]["contents"]["value"];
  EXPECT_NE(hover.find("'say x69999'"), std::string::npos) << hover;
  const Json range = request(client, "textDocument/semanticTokens/range",
                             {{"textDocument", {{"uri", uri("far.bytes")}}},
                              {"range", {{"start", {{"line", 69999}, {"character", 0}}},
                                         {"end", {{"line", 69999}, {"character", 9}}}}}});
  const std::vector<std::string> tokens = absoluteTokens(range["result"]["data"]);
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(tokens[0], "70000 0 3 0 0");
}
