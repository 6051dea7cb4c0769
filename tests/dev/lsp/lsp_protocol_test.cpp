// SPDX-License-Identifier: MIT
// The language server through its protocol: a scripted client sends a table
// of exchanges and compares the answers with what trace and lint say about
// the same texts on disk. Runs in a scratch copy of the Pebble example and of
// fixtures/ (a small language with bytes above 0x7F and tabs).

#include "lsp_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {


// Replaces the first line of `text` that equals `line`.
std::string replaceLine(const std::string& text, const std::string& line,
                        const std::string& replacement) {
  const std::size_t at = text.find("\n" + line + "\n");
  EXPECT_NE(at, std::string::npos) << line;
  std::string changed = text;
  changed.replace(at + 1, line.size(), replacement);
  return changed;
}

// Line (from 1) of the first line of `text` that starts with `start`.
std::uint32_t lineStarting(const std::string& text, const std::string& start) {
  std::uint32_t number = 1;
  for (std::size_t at = 0; at < text.size(); ++number) {
    if (text.compare(at, start.size(), start) == 0)
      return number;
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string::npos)
      break;
    at = newline + 1;
  }
  return 0;
}

// The JSON Lines of a zarvo-dev command run in the folder.
std::vector<Json> jsonLines(const std::string& folder, const std::vector<std::string>& command) {
  std::vector<Json> lines;
  std::string output = commandOutput(folder, command);
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    lines.push_back(Json::parse(output.substr(start, end - start)));
    start = end == std::string::npos ? output.size() : end + 1;
  }
  return lines;
}


TEST_F(LanguageServer, SourceDiagnosticsAreTheCompileErrorsOfTheUnsavedText) {
  initialize();
  const std::string saved = readFile(path("fizzbuzz.peb"));
  // A mistake in a source, one in a generated statement, and a line too
  // long to be compiled whole, each as the trace of the same text on disk
  // reports it.
  const struct {
    std::string line;
    std::string mistake;
  } cases[] = {{"count := 0", "print (i"},
               {"count := 0", "count = 0"},
               {"count := 0", "count := 0" + std::string(260, ' ') + "+ 5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mistake.substr(0, 20));
    const std::string text = replaceLine(saved, c.line, c.mistake);
    writeFile(path("mistake.peb"), text);
    const std::vector<Json> traced = jsonLines(scratch, {program, "trace", "--json", "mistake.peb"});
    ASSERT_FALSE(traced.empty());
    const Json& error = traced.back();
    ASSERT_EQ(error["event"], "error");
    fs::remove(path("mistake.peb"));
    const Json diagnostics = open("fizzbuzz.peb", text);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], error["line"].get<int>() - 1);
    EXPECT_EQ(diagnostics[0]["message"], error["message"]);
    EXPECT_EQ(diagnostics[0]["code"], error["number"]);
    EXPECT_EQ(diagnostics[0].contains("relatedInformation"),
              !error["chain"].empty() || !error["closest"].empty());
    // The fix, sent as an edit of the mistaken line, clears it.
    const std::uint32_t line = error["line"].get<std::uint32_t>() - 1;
    notify(client, "textDocument/didChange",
           {{"textDocument", {{"uri", uri("fizzbuzz.peb")}, {"version", 2}}},
            {"contentChanges",
             {{{"range",
                {{"start", {{"line", line}, {"character", 0}}},
                 {"end", {{"line", line}, {"character", c.mistake.size()}}}}},
               {"text", c.line}}}}});
    std::optional<Json> fixed = diagnosticsFor(client, uri("fizzbuzz.peb"));
    ASSERT_TRUE(fixed);
    EXPECT_EQ((*fixed)["params"]["diagnostics"], Json::array());
    notify(client, "textDocument/didClose", {{"textDocument", {{"uri", uri("fizzbuzz.peb")}}}});
    ASSERT_TRUE(diagnosticsFor(client, uri("fizzbuzz.peb")));
  }
}

TEST_F(LanguageServer, TheLanguagesOwnReasonIsInTheMessage) {
  // The language of tests/dev/notes/ refuses its mistakes with a generated
  // statement no rule takes; its reason, the last of the notes that
  // check_notes.sh pins for build, run and test, ends the message itself.
  // The files only: expected/ is read where it is.
  fs::copy(NOTES_DIR, scratch);
  initialize();
  const struct {
    const char* name;
    std::uint32_t line;  // where the diagnostic is, from 0: an include's error at the include
  } cases[] = {{"own", 1}, {"refused", 1}, {"inc", 1}, {"short", 1}, {"deep", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".n";
    const std::string notes = readFile(std::string(NOTES_DIR) + "/expected/" + c.name + ".notes");
    std::string reason;
    if (!notes.empty()) {
      const std::size_t last = notes.rfind('\n', notes.size() - 2);
      const std::string line = notes.substr(last == std::string::npos ? 0 : last + 1);
      const std::size_t text = line.find(": note: ") + 8;
      reason = "\n" + line.substr(text, line.size() - 1 - text);
    }
    const Json diagnostics = open(name, readFile(path(name)));
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
    EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], c.line);
    EXPECT_EQ(diagnostics[0]["code"], 5);
    EXPECT_EQ(diagnostics[0]["message"],
              "No rule of the language definition matches this statement" + reason);
  }
}

TEST_F(LanguageServer, HoverAndDefinitionAgreeWithTheTrace) {
  initialize();
  const std::string text = readFile(path("fizzbuzz.peb"));
  EXPECT_EQ(open("fizzbuzz.peb", text), Json::array());
  const std::vector<Json> traced = jsonLines(scratch, {program, "trace", "--json", "fizzbuzz.peb"});
  const std::uint32_t line = lineStarting(text, "count := 0");
  const Json* statement = nullptr;
  for (const Json& event : traced)
    if (event["event"] == "statement" && event["source"] == "fizzbuzz.peb" && event["line"] == line &&
        event["depth"] == 0)
      statement = &event;
  ASSERT_NE(statement, nullptr);
  const std::string rule = "peb.def:" + std::to_string((*statement)["rule_line"].get<int>());

  const Json hover = at("textDocument/hover", "fizzbuzz.peb", line - 1, 3);
  const std::string shown = hover["result"]["contents"]["value"];
  EXPECT_NE(shown.find("rule " + rule + " '" + (*statement)["pattern"].get<std::string>() + "'"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("code ' mov word count, ax'"), std::string::npos) << shown;

  const Json definition = at("textDocument/definition", "fizzbuzz.peb", line - 1, 3);
  EXPECT_EQ(definition["result"]["uri"], uri("peb.def"));
  EXPECT_EQ(definition["result"]["range"]["start"]["line"], (*statement)["rule_line"].get<int>() - 1);

  const Json include = at("textDocument/definition", "fizzbuzz.peb", lineStarting(text, "use ") - 1, 1);
  EXPECT_EQ(include["result"]["uri"], uri("lib.peb"));
  EXPECT_EQ(include["result"]["range"]["start"]["line"], 0);

  // References of that rule, asked on peb.def, hold the statement.
  open("peb.def", readFile(path("peb.def")));
  const Json references = at("textDocument/references", "peb.def",
                             (*statement)["rule_line"].get<std::uint32_t>() - 1, 0,
                             {{"context", {{"includeDeclaration", false}}}});
  bool found = false;
  for (const Json& location : references["result"])
    found = found || (location["uri"] == uri("fizzbuzz.peb") &&
                      location["range"]["start"]["line"] == line - 1);
  EXPECT_TRUE(found) << references.dump();
}

TEST_F(LanguageServer, DefinitionDiagnosticsAreLintFindings) {
  initialize();
  const std::string saved = readFile(path("peb.def"));
  const std::string text = replaceLine(saved, "  !d %1 %2", "  !q %1 %2");
  writeFile(path("broken.def"), text);
  const std::vector<Json> findings = jsonLines(scratch, {program, "lint", "--json", "broken.def"});
  ASSERT_EQ(findings.size(), 1u);
  const Json diagnostics = open("peb.def", text);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], findings[0]["line"].get<int>() - 1);
  EXPECT_EQ(diagnostics[0]["code"], findings[0]["class"]);
  EXPECT_EQ(diagnostics[0]["message"], findings[0]["text"]);

  // Symbols: the header and every rule, each at its pattern line.
  const Json symbols = request(client, "textDocument/documentSymbol",
                               {{"textDocument", {{"uri", uri("peb.def")}}}})["result"];
  ASSERT_GT(symbols.size(), 10u);
  EXPECT_EQ(symbols[0]["name"], "header");
  const std::uint32_t typeRule = lineStarting(text, "!type ");
  bool listed = false;
  for (const Json& symbol : symbols)
    listed = listed || (symbol["name"] == "!type (%v) = (%t)" &&
                        symbol["selectionRange"]["start"]["line"] == typeRule - 1);
  EXPECT_TRUE(listed);

  // Hover: a pattern's examples, a capture, a directive.
  const struct {
    std::uint32_t line;
    std::uint32_t column;
    const char* shows;
  } hovers[] = {{typeRule - 1, 0, "type x = y"},
                {typeRule, 5, "capture 1 of the pattern, `(%v)`, ended by ` `"},
                {typeRule, 2, "unknown directive"},
                {lineStarting(text, "  !a %1 %2") - 1, 3, "declares variable NAME"}};
  for (const auto& h : hovers) {
    const Json answer = at("textDocument/hover", "peb.def", h.line, h.column);
    const std::string shown = answer["result"]["contents"]["value"];
    EXPECT_NE(shown.find(h.shows), std::string::npos) << shown;
  }

  const Json completion = at("textDocument/completion", "peb.def", typeRule, 3);
  bool offered = false;
  for (const Json& item : completion["result"]["items"])
    offered = offered || item["label"] == "!a %1 %2";
  EXPECT_TRUE(offered) << completion.dump();

  // A change to the open definition checks the open sources that use it again.
  const Json sourceDiagnostics = open("hello.peb", readFile(path("hello.peb")));
  notify(client, "textDocument/didChange",
         {{"textDocument", {{"uri", uri("peb.def")}, {"version", 2}}},
          {"contentChanges", {{{"text", "/.\n/.\n"}}}}});
  std::optional<Json> broken = diagnosticsFor(client, uri("hello.peb"));
  ASSERT_TRUE(broken);
  EXPECT_EQ((*broken)["params"]["diagnostics"][0]["code"], 5);
}

TEST_F(LanguageServer, PositionsCountBytesOrUtf16Units) {
  // Line 3 is "say é<TAB>😀; bad x;": " bad x" fails, after 13 bytes or 10 units.
  const struct {
    const char* offered;
    const char* chosen;
    int start;
    int end;
  } cases[] = {{"utf-8", "utf-8", 13, 18}, {"utf-16", "utf-16", 10, 15}, {nullptr, "utf-16", 10, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    Json capabilities = Json::object();
    if (c.offered != nullptr)
      capabilities["general"]["positionEncodings"] = {c.offered, "utf-16"};
    const Json answer = initialize(capabilities);
    EXPECT_EQ(answer["result"]["capabilities"]["positionEncoding"], c.chosen);
    const Json diagnostics = open("prog.bytes", readFile(path("prog.bytes")));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0]["code"], 5);
    EXPECT_EQ(diagnostics[0]["range"]["start"], Json({{"line", 2}, {"character", c.start}}));
    EXPECT_EQ(diagnostics[0]["range"]["end"], Json({{"line", 2}, {"character", c.end}}));
    // The closest rules are places in the definition.
    const Json& related = diagnostics[0]["relatedInformation"];
    ASSERT_EQ(related.size(), 2u);
    EXPECT_EQ(related[0]["location"]["uri"], uri("bytes.def"));
    EXPECT_EQ(related[0]["location"]["range"]["start"]["line"], 3);
    const Json hover = at("textDocument/hover", "prog.bytes", 0, 0);
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("%1 '\xc3\xa9\t\xf0\x9f\x98\x80'"),
              std::string::npos);
    // An edit after the emoji, in the client's units, lands after it.
    notify(client, "textDocument/didChange",
           {{"textDocument", {{"uri", uri("prog.bytes")}, {"version", 2}}},
            {"contentChanges",
             {{{"range",
                {{"start", {{"line", 2}, {"character", c.start}}},
                 {"end", {{"line", 2}, {"character", c.end}}}}},
               {"text", "say z"}}}}});
    std::optional<Json> fixed = diagnosticsFor(client, uri("prog.bytes"));
    ASSERT_TRUE(fixed);
    EXPECT_EQ((*fixed)["params"]["diagnostics"], Json::array());
    // Go to definition on a "!E" line: the rule that takes what it generates.
    open("bytes.def", readFile(path("bytes.def")));
    const Json definition = at("textDocument/definition", "bytes.def", 8, 3);
    EXPECT_EQ(definition["result"]["range"]["start"]["line"], 3);
    stopServer(client);
    startServer(client, program, scratch);
  }
}

TEST_F(LanguageServer, BadInputIsAnsweredAndReadingGoesOn) {
  EXPECT_EQ(request(client, "textDocument/hover", Json::object())["error"]["code"], -32002);
  initialize();
  const struct {
    const char* bytes;
    int code;
  } cases[] = {
      {"Content-Length: 5\r\n\r\n{oops", -32700},
      {"Content-Type: text\r\n\r\n", -32700},
      {"Content-Length: many\r\n\r\n", -32700},
      {"Content-Length: 2\r\n\r\n[]", -32600},
      {"Content-Length: 47\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"frob/nicate\"}", -32601},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    sendRaw(client, c.bytes);
    std::optional<Json> answer =
        waitFor(client, [](const Json& message) { return message.contains("error"); });
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["error"]["code"], c.code);
  }
  // A request on a file never opened is an error; the server still answers.
  EXPECT_EQ(at("textDocument/hover", "never.peb", 0, 0)["error"]["code"], -32602);
  EXPECT_EQ(at("textDocument/definition", "hello.peb", 0, 0)["error"]["code"], -32602);
  EXPECT_EQ(request(client, "shutdown", nullptr)["result"], nullptr);
  EXPECT_EQ(request(client, "textDocument/hover", Json::object())["error"]["code"], -32600);
  notify(client, "exit", nullptr);
  EXPECT_EQ(waitForExit(client), 0);
}

TEST_F(LanguageServer, ExitWithoutShutdownIsExitCodeOne) {
  initialize();
  notify(client, "exit", nullptr);
  EXPECT_EQ(waitForExit(client), 1);
}

TEST_F(LanguageServer, RunawayCompilesEndAndTheServerGoesOn) {
  initialize(Json::object(), {{"compileTimeout", 200}});
  // Each statement runs itself twice: 2^1000 bodies without a budget.
  writeFile(path("run.def"), "/.\n!go\n !E go\n !E go\n!\n/.\n");
  const Json diagnostics = open("away.run", "go\n");
  ASSERT_EQ(diagnostics.size(), 1u);
  const std::string message = diagnostics[0]["message"];
  EXPECT_TRUE(message == "compile stopped after 0.2 s" || message.starts_with("Runtime error 40"))
      << message;
  // A long source stops at a bound too, the time's or the output's, whichever
  // comes first on this machine; the error is on the line the compile had
  // reached, where the hover tells it.
  std::string many;
  for (int i = 0; i < 400000; ++i)
    many += "twice a_rather_long_word_to_write_twice\n";
  const Json stopped = open("long.bytes", many);
  ASSERT_EQ(stopped.size(), 1u);
  const std::string why = stopped[0]["message"];
  EXPECT_TRUE(why == "compile stopped after 0.2 s" ||
              why == "compile stopped: its trace grew past 64 MiB")
      << why;
  const int reached = stopped[0]["range"]["start"]["line"];
  EXPECT_GT(reached, 0);
  const std::string hover =
      at("textDocument/hover", "long.bytes", reached, 0)["result"]["contents"]["value"];
  EXPECT_NE(hover.find("error: " + why), std::string::npos) << hover;
  EXPECT_EQ(open("hello.peb", readFile(path("hello.peb"))), Json::array());
}

TEST_F(LanguageServer, StoppedBySignalItEndsTheCompileItRuns) {
  initialize(Json::object(), {{"compileTimeout", 60000}});
  // An include of /dev/zero: the compile reads for ever.
  writeFile(path("inc.def"), "/.\n!take (%f)\n !i %1\n!\n/.\n");
  fs::create_symlink("/dev/zero", path("zero.inc"));
  notify(client, "textDocument/didOpen",
         {{"textDocument",
           {{"uri", uri("main.inc")}, {"languageId", "zarvo"}, {"version", 1},
            {"text", "take zero.inc\n"}}}});
  int child = 0;
  const std::string children =
      "/proc/" + std::to_string(client.pid) + "/task/" + std::to_string(client.pid) + "/children";
  for (int i = 0; i < 1000 && child == 0; ++i) {
    std::ifstream(children) >> child;
    if (child == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(child, 0) << "no compile started";
  ::kill(client.pid, SIGTERM);
  EXPECT_EQ(waitForExit(client), 128 + SIGTERM);
  // Waited for before the server ended: no process of that number is left.
  const bool gone = ::kill(child, 0) != 0 && errno == ESRCH;
  EXPECT_TRUE(gone) << "compile " << child << " still runs";
  if (!gone)
    ::kill(child, SIGKILL);
}

TEST_F(LanguageServer, NasmMessagesAreShownOnlyWhenAsked) {
  if (std::system("command -v nasm >/dev/null") != 0)
    GTEST_SKIP() << "nasm not found (apt-get install nasm)";
  initialize();
  // return outside a procedure compiles; NASM finds no frame for it, and
  // without "end." the check at the end of Pebble's output fails.
  const std::string text = "use \"lib.peb\"\nwriteln \"a\"\nreturn\n";
  writeFile(path("nasm.peb"), text);
  const std::string nasm = commandOutput(
      scratch, {"/bin/sh", "-c",
                "'" + program + "' build nasm.peb nasm.asm && nasm -f bin -w+all -o nasm.com nasm.asm 2>&1"});
  const std::string start = "nasm.peb:3: error: ";
  const std::size_t at = nasm.find(start);
  ASSERT_NE(at, std::string::npos) << nasm;
  const std::string expected = nasm.substr(at + start.size(), nasm.find('\n', at) - at - start.size());
  fs::remove(path("nasm.asm"));
  fs::remove(path("nasm.com"));
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  EXPECT_EQ(open("nasm.peb", text), Json::array());
  notify(client, "workspace/didChangeConfiguration", {{"settings", {{"nasm", true}}}});
  std::optional<Json> published = diagnosticsFor(client, uri("nasm.peb"));
  ASSERT_TRUE(published);
  const Json& diagnostics = (*published)["params"]["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 2u) << diagnostics.dump();
  EXPECT_EQ(diagnostics[0]["source"], "nasm");
  EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 2);
  EXPECT_EQ(diagnostics[0]["message"], expected);
  EXPECT_EQ(diagnostics[1]["range"]["start"]["line"], 0);
  EXPECT_EQ(diagnostics[1]["message"], "a Pebble program ends with the statement end.");
  // The assembly and the streams were made elsewhere.
  EXPECT_EQ(listing(), before);
}

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The processes of the group (a child leads its own) that still run: none
// that is gone or a zombie no one reaps.
std::vector<int> runningInGroup(int group) {
  std::vector<int> running;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr)
    return running;
  while (const dirent* entry = ::readdir(processes)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0)
      continue;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos)
      continue;
    char state = 0;
    int parent = 0;
    int processGroup = 0;
    if (std::sscanf(stat.c_str() + name + 1, " %c %d %d", &state, &parent, &processGroup) == 3 &&
        processGroup == group && state != 'Z' && state != 'X')
      running.push_back(pid);
  }
  ::closedir(processes);
  return running;
}

// The first child of the server, once it has one (a compile), or 0.
int firstChild(const LspClient& client) {
  const std::string children =
      "/proc/" + std::to_string(client.pid) + "/task/" + std::to_string(client.pid) + "/children";
  for (int i = 0; i < 1000; ++i) {
    int child = 0;
    std::ifstream(children) >> child;
    if (child != 0)
      return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Waits up to two seconds for the group to be gone; what still runs then.
std::vector<int> leftInGroup(int group) {
  std::vector<int> left = runningInGroup(group);
  for (int i = 0; i < 200 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = runningInGroup(group);
  }
  for (int pid : left)
    ::kill(pid, SIGKILL);
  return left;
}

// The answers of -32700 to faults that came while waiting, taken.
int parseErrorsSeen(LspClient& client) {
  int seen = 0;
  std::erase_if(client.unclaimed, [&](const Json& message) {
    const bool fault = message.contains("error") && message["error"]["code"] == -32700 &&
                       message["id"].is_null();
    seen += fault ? 1 : 0;
    return fault;
  });
  return seen;
}

// Each bad frame is answered -32700 once; no byte of it is taken for a
// message (two of them hold a shutdown), and the request after it is answered.
TEST_F(LanguageServer, ABadFrameIsAnsweredOnceAndTheNextRequestIsRead) {
  initialize();
  open("hello.peb", readFile(path("hello.peb")));
  const std::string shutdown = R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})";
  const struct {
    std::string bytes;
    int faults;
  } cases[] = {
      {"Content-Type: application/json\r\n\r\n" + shutdown, 1},
      {"a stray line of text\r\n", 1},
      {"Content-Length: 2\r\r{}", 1},
      {"Content-Length: 2\rContent-Type: x\r\r{}", 1},
      {"Content-Length: 100000\r\n\r\n{\"jsonrpc\":\"2.0\"}", 1},
      {"Content-Length: 10\r\n\r\n" + shutdown, 1},
      {"Content-Length: 999999999999\r\n\r\n{}", 1},
      {"Content-Length: 99999999999999999999\r\n\r\n{}", 1},
      {std::string("\x00\xff\xfe\x01\r\n\x80garbage\r\n", 16), 1},
      {"Content-Length: 5\r\n\r\n{oops", 1},
      {"\r\n\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    sendRaw(client, c.bytes);
    const Json answer = at("textDocument/hover", "hello.peb", 1, 1);
    EXPECT_TRUE(answer.contains("result")) << answer.dump();
    EXPECT_EQ(parseErrorsSeen(client), c.faults);
  }
  // A frame split across reads, a byte at a time.
  const std::string hover =
      framed(R"({"jsonrpc":"2.0","id":"split","method":"textDocument/hover","params":)"
                    R"({"textDocument":{"uri":")" + uri("hello.peb") +
                    R"("},"position":{"line":1,"character":1}}})");
  for (char byte : hover) {
    sendRaw(client, std::string(1, byte));
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  const std::optional<Json> split =
      waitFor(client, [](const Json& message) { return message.value("id", Json()) == "split"; });
  ASSERT_TRUE(split);
  EXPECT_TRUE(split->contains("result"));
  EXPECT_EQ(parseErrorsSeen(client), 0);
}

// Each request in turn through a session's states, with the answer it gets.
TEST_F(LanguageServer, RequestsAreAnsweredAsTheSessionAllows) {
  const Json utf8 = {{"general", {{"positionEncodings", {"utf-8"}}}}};
  const Json hover = {{"textDocument", {{"uri", uri("prog.bytes")}}},
                      {"position", {{"line", 0}, {"character", 0}}}};
  // Dropped: no notification but exit counts before initialize.
  notify(client, "textDocument/didOpen",
         {{"textDocument", {{"uri", uri("hello.peb")}, {"version", 1}, {"text", "end.\n"}}}});
  const struct {
    const char* method;
    Json params;
    int code;  // 0 for a result
  } steps[] = {
      {"textDocument/hover", hover, -32002},
      {"shutdown", nullptr, -32002},
      {"initialize", {{"capabilities", Json::object()}}, 0},
      // A second one changes nothing: the position encoding stays UTF-16.
      {"initialize", {{"capabilities", utf8}}, -32600},
      {"textDocument/hover", {{"textDocument", {{"uri", uri("hello.peb")}}}}, -32602},
      {"shutdown", nullptr, 0},
      {"textDocument/hover", hover, -32600},
      {"initialize", {{"capabilities", utf8}}, -32600},
      {"shutdown", nullptr, -32600},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.params.dump());
    if (std::string(step.method) == "shutdown" && step.code == 0) {
      // Before the shutdown: prog.bytes's error is placed in UTF-16 units.
      const Json diagnostics = open("prog.bytes", readFile(path("prog.bytes")));
      ASSERT_EQ(diagnostics.size(), 1u);
      EXPECT_EQ(diagnostics[0]["range"]["start"]["character"], 10);
    }
    const Json answer = request(client, step.method, step.params);
    if (step.code == 0) {
      EXPECT_TRUE(answer.contains("result")) << answer.dump();
    } else {
      EXPECT_EQ(answer["error"]["code"], step.code) << answer.dump();
    }
  }
  notify(client, "exit", nullptr);
  EXPECT_EQ(waitForExit(client), 0);
}

TEST_F(LanguageServer, TheExitCodeTellsWhetherShutdownCame) {
  const struct {
    bool initialize;
    bool shutdown;
    bool exit;  // the exit notification; otherwise the input just ends
    int code;
  } cases[] = {{true, true, true, 0},   {true, false, true, 1},  {true, true, false, 0},
               {true, false, false, 1}, {false, false, true, 1}, {false, false, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.initialize) + std::to_string(c.shutdown) + std::to_string(c.exit));
    if (c.initialize)
      initialize();
    if (c.shutdown) {
      EXPECT_EQ(request(client, "shutdown", nullptr)["result"], nullptr);
    }
    if (c.exit)
      notify(client, "exit", nullptr);
    else
      ::close(std::exchange(client.toServer, -1));
    EXPECT_EQ(waitForExit(client), c.code);
    stopServer(client);
    startServer(client, program, scratch);
  }
}

// A compile blocked for ever opening a FIFO no one writes, or one busy on a
// long source: however the server ends, nothing of the compile's process
// group is left running.
TEST_F(LanguageServer, NoChildOutlivesTheServerHoweverItEnds) {
  writeFile(path("fifo.def"), "/.\n!take (%f)\n !i %1\n!\n/.\n");
  ASSERT_EQ(::mkfifo(path("never.fifo").c_str(), 0600), 0);
  std::string busy;
  for (int i = 0; i < 400000; ++i)
    busy += "say a rather long line of text to write\n";
  const struct {
    int signal;  // 0: the client closes the server's input
    bool blocked;  // on the FIFO, or else busy
    int code;
  } cases[] = {{SIGKILL, true, 128 + SIGKILL}, {SIGKILL, false, 128 + SIGKILL},
               {SIGTERM, true, 128 + SIGTERM}, {SIGTERM, false, 128 + SIGTERM},
               {SIGINT, true, 128 + SIGINT},   {SIGHUP, false, 128 + SIGHUP},
               {0, true, 1},                   {0, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.blocked ? " blocked" : " busy"));
    // Closed input ends the server once the compile's time is up.
    initialize(Json::object(), {{"compileTimeout", c.signal == 0 ? 1000 : 60000}});
    const std::string name = c.blocked ? "main.fifo" : "busy.bytes";
    notify(client, "textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri(name)}, {"version", 1}, {"text", c.blocked ? "take never.fifo\n" : busy}}}});
    const int child = firstChild(client);
    ASSERT_NE(child, 0) << "no compile started";
    ASSERT_FALSE(runningInGroup(child).empty()) << "the compile ended before the server";
    if (c.signal != 0)
      ::kill(client.pid, c.signal);
    else
      ::close(std::exchange(client.toServer, -1));
    EXPECT_EQ(waitForExit(client), c.code);
    EXPECT_EQ(leftInGroup(child), std::vector<int>());
    stopServer(client);
    startServer(client, program, scratch);
  }
}

// CPU time bounds no blocked child: the wall-time bound does, and the server
// goes on.
TEST_F(LanguageServer, ACompileBlockedOnAFifoEndsAtTheTimeBound) {
  writeFile(path("fifo.def"), "/.\n!take (%f)\n !i %1\n!\n/.\n");
  ASSERT_EQ(::mkfifo(path("never.fifo").c_str(), 0600), 0);
  initialize(Json::object(), {{"compileTimeout", 300}});
  notify(client, "textDocument/didOpen",
         {{"textDocument", {{"uri", uri("main.fifo")}, {"version", 1}, {"text", "take never.fifo\n"}}}});
  const int child = firstChild(client);
  ASSERT_NE(child, 0);
  const std::optional<Json> published = diagnosticsFor(client, uri("main.fifo"));
  ASSERT_TRUE(published);
  const Json& diagnostics = (*published)["params"]["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0]["message"].get<std::string>().rfind("compile stopped after ", 0), 0u)
      << diagnostics.dump();
  EXPECT_EQ(leftInGroup(child), std::vector<int>());
  EXPECT_EQ(open("hello.peb", readFile(path("hello.peb"))), Json::array());
}

// A text with a lone surrogate, or a byte that is no UTF-8, is kept, the
// character read as U+FFFD: its statement's capture shows it.
TEST_F(LanguageServer, ALoneSurrogateInATextIsReadAsTheReplacementCharacter) {
  initialize();
  const struct {
    const char* escaped;  // as the JSON string holds it
    const char* capture;  // as the hover shows the capture
  } cases[] = {{"\\ud800", "\xef\xbf\xbd"},
               {"\\udc00x", "\xef\xbf\xbdx"},
               {"\\ud800\\ud800", "\xef\xbf\xbd\xef\xbf\xbd"},
               {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
               {"\\\\ud800", "\\ud800"},
               {"\xff", "\xef\xbf\xbd"}};
  int version = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escaped);
    sendRaw(client, framed(
                        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                        R"({"uri":")" + uri("odd.bytes") + R"(","version":)" +
                        std::to_string(version++) + R"(,"text":"say )" + c.escaped +
                        R"(\n"}}})"));
    const std::optional<Json> published = diagnosticsFor(client, uri("odd.bytes"));
    ASSERT_TRUE(published);
    EXPECT_EQ((*published)["params"]["diagnostics"], Json::array());
    const Json hover = at("textDocument/hover", "odd.bytes", 0, 0);
    const std::string shown = hover["result"]["contents"]["value"];
    EXPECT_NE(shown.find(std::string("%1 '") + c.capture + "'"), std::string::npos) << shown;
    notify(client, "textDocument/didClose", {{"textDocument", {{"uri", uri("odd.bytes")}}}});
    ASSERT_TRUE(diagnosticsFor(client, uri("odd.bytes")));
  }
  EXPECT_EQ(parseErrorsSeen(client), 0);
}

// A position past the text, however far, is the text's end, never a wrap
// to line 0; a column past its line is the line's end.
TEST_F(LanguageServer, APositionPastTheTextIsClampedToIt) {
  initialize();
  const std::string text = readFile(path("prog.bytes"));
  open("prog.bytes", text);
  // Line 0 has a hover (its statement); the empty line after the last has none.
  ASSERT_TRUE(at("textDocument/hover", "prog.bytes", 0, 0)["result"].is_object());
  const Json end = at("textDocument/hover", "prog.bytes", 3, 0)["result"];
  const Json lineEnd = at("textDocument/hover", "prog.bytes", 1, 7)["result"];
  const struct {
    Json line;
    Json column;
    const Json& same;
  } cases[] = {{4294967295u, 0, end},        {2147483648u, 5, end},  {1e12, 0, end},
               {18446744073709551615u, 0, end}, {1, 4294967295u, lineEnd}, {1, 1e300, lineEnd},
               {1, 2147483648u, lineEnd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.dump() + " " + c.column.dump());
    const Json answer = request(client, "textDocument/hover",
                                {{"textDocument", {{"uri", uri("prog.bytes")}}},
                                 {"position", {{"line", c.line}, {"character", c.column}}}});
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    EXPECT_EQ(answer["result"], c.same);
  }
  // Completion at a column far past its line edits only the line's text.
  open("clamp.def", "/.\n!go\n  !\n!\n/.\n");
  const std::uint32_t typeRule = 2;
  const int length = 3;
  const Json completion = at("textDocument/completion", "clamp.def", typeRule, 1000000000);
  ASSERT_FALSE(completion["result"]["items"].empty()) << completion.dump();
  for (const Json& item : completion["result"]["items"]) {
    const Json& range = item["textEdit"]["range"];
    EXPECT_EQ(range["start"]["line"], typeRule);
    EXPECT_EQ(range["end"]["line"], typeRule);
    EXPECT_LE(range["start"]["character"].get<int>(), range["end"]["character"].get<int>());
    EXPECT_EQ(range["end"]["character"], length) << item.dump();
  }
}

}  // namespace
