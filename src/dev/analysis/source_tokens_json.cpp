// SPDX-License-Identifier: MIT
// The tokens of a program or a definition as one JSON line, for the
// playground, which runs zarvo-dev in WebAssembly and has no language server.
#include "dev/analysis/source_tokens.h"

#include "dev/analysis/command_output.h"
#include "dev/analysis/json.h"
#include "dev/analysis/trace.h"
#include "driver/driver.h"
#include "engine/engine.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Turns a program or a definition into one JSON line of tokens and names. A name ending in ".def"
// is read whole and classified from its text, with no names; another file is compiled under a
// watch whose recorder gathers tokens as statements run. Both paths end in the same formatter. The
// compile path hands its file name over in a file-level variable, which must be set before the run
// starts.
std::string tokensJson(const std::vector<SourceToken>& tokens,
                       const std::vector<DeclaredName>& names) {
  std::string json = "{\"legend\":[";
  for (std::size_t k = 0; k < tokenKindCount; ++k)
    json += (k > 0 ? ",\"" : "\"") + std::string(tokenKindName(static_cast<TokenKind>(k))) + "\"";
  json += "],\"tokens\":[";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const SourceToken& token = tokens[i];
    json += (i > 0 ? ",[" : "[") + std::to_string(token.line) + "," +
            std::to_string(token.start) + "," + std::to_string(token.length) + "," +
            std::to_string(static_cast<unsigned>(token.kind)) + "," +
            std::to_string(token.modifiers) + "]";
  }
  json += "],\"names\":[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    JsonObject name;
    addJsonString(name, "name", names[i].name);
    addJsonValue(name, "procedure", names[i].procedure ? "true" : "false");
    addJsonNumber(name, "line", names[i].line);
    json += (i > 0 ? "," : "") + finishJson(name);
  }
  return json + "]}\n";
}

// Prints what it recorded however the compile ends, an error included;
// the error goes to standard error, so that standard output is the JSON.
class PrintingRecorder : public SourceTokenRecorder {
public:
  void error(const CompileWatch& watch, const WatchedError& error) override {
    // The base class goes first: it closes the statement in progress, so its tokens and names are
    // kept.
    SourceTokenRecorder::error(watch, error);
    const std::string line =
        (error.runtime ? runtimeErrorReport(error.operation, error.name, error.number)
                       : compileErrorLine(error)) +
        "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void ends(const CompileWatch& watch, int code) override {
    SourceTokenRecorder::ends(watch, code);
    print();
  }
  // Taking the tokens empties the recorder, so a second call would write a second, empty JSON
  // line; the flag lets the first call win.
  void print() {
    if (printed_)
      return;
    printed_ = true;
    const SourceTokens tokens = take();
    (void)writeStandardOutput(tokensJson(tokens.tokens, tokens.names));
  }

private:
  bool printed_ = false;
};

std::string sourceArgument;

void compileForTokens(void*) {
  beginDiscardedRun();
  PrintingRecorder recorder;
  {
    // The recorder is declared outside this block, so it outlives the watch that refers to it.
    CompileWatch watch(recorder, sourceArgument);
    compileSource(sourceArgument);
  }
  // Prints only if the end of the compile has not already done so.
  recorder.print();
}

}  // namespace

int runTokens(const std::string& file) {
  if (sourceExtension(file) == ".def") {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      printError("cannot read " + file);
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    return writeStandardOutput(tokensJson(definitionTokens(text.str()), {})) ? 0 : 2;
  }
  sourceArgument = file;
  reportAllocationFailures();
  runOnLargeStack(compileForTokens, nullptr, runStackSize);
  return 0;
}
