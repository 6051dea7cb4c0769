// SPDX-License-Identifier: MIT
#pragma once
// zarvo-dev lsp, the language server: the protocol layer (messages,
// documents, positions) apart from the features (diagnostics, hover, go to
// definition), both on top of trace and lint. Every compile and every lint
// runs in a child process, because zarvo's error path ends the process.

#include "dev/running/isolated_run.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Json = nlohmann::json;

// ---- message_reader.cpp ----

// The largest message body taken; a longer one is skipped and answered -32700.
constexpr std::size_t maxMessageBytes = 64u << 20;

// Bytes read from the client, cut into messages by their Content-Length.
struct MessageReader {
  std::string pending;        // bytes not yet taken
  std::size_t skipping = 0;   // bytes of an over-long body still to drop
};

enum class ReadOutcome : std::uint8_t { message, malformed, incomplete };

struct ReadMessage {
  ReadOutcome outcome = ReadOutcome::incomplete;
  std::string body;     // the message's JSON text
  std::string problem;  // what was wrong with a malformed one
};

void feedBytes(MessageReader& reader, std::string_view bytes);
// The next message, a malformed header block (dropped, so reading goes on
// after it), or incomplete until more bytes come.
ReadMessage takeMessage(MessageReader& reader);
// The body with its Content-Length header.
std::string framedMessage(std::string_view body);

// ---- json_access.cpp ----

// Members of a parsed message, or null/nothing when absent or of another
// type: nothing a client sends can make the server throw.
const Json* member(const Json& object, const char* key);
std::optional<std::string> stringMember(const Json& object, const char* key);
std::optional<std::int64_t> integerMember(const Json& object, const char* key);
// The text as the client may read it: bytes that are no UTF-8 are replaced.
std::string dumpJson(const Json& value);
// A child's JSON string (bytes above 127 were written as the Latin-1
// characters of their value) back to the bytes it was made from.
std::string bytesOfLatin1(const std::string& text);
std::string childString(const Json& object, const char* key);

// ---- documents.cpp ----

enum class PositionEncoding : std::uint8_t { utf16, utf8 };

// A line and a column in the negotiated encoding, both from 0.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// A file as the client has it: open in the editor, or read from the disk.
struct TextLines {
  std::string text;                     // UTF-8 bytes as the editor holds them
  std::vector<std::size_t> lineStarts;  // offset of each line; a line ends at CR LF, LF or CR
};

void setText(TextLines& lines, std::string text);
// The line's text without its line end; empty past the last line.
std::string_view lineText(const TextLines& lines, std::uint32_t line);
std::size_t byteOffset(const TextLines& lines, Position position, PositionEncoding encoding);
Position positionAt(const TextLines& lines, std::size_t offset, PositionEncoding encoding);
// Columns of `bytes` of a line's text in the encoding.
std::uint32_t columnsOf(std::string_view bytes, PositionEncoding encoding);

std::optional<std::string> pathOfUri(std::string_view uri);
std::string uriOfPath(std::string_view path);
// An absolute path with "." and ".." taken out, as text.
std::string normalPath(std::string_view path, std::string_view folder);
std::string folderOf(std::string_view path);
std::string baseName(std::string_view path);

// ---- source_analysis.cpp ----

// One statement as the trace saw it, with the lines it wrote.
struct TracedStatement {
  std::string source;      // file name as the compile read it (relative to its folder)
  std::uint32_t line = 0;  // from 1
  std::uint32_t depth = 0;
  std::string text;
  std::string definition;  // definition file name as opened
  std::uint32_t ruleLine = 0;
  std::string pattern;
  std::vector<std::string> captures;
  std::vector<std::pair<std::string, std::string>> writes;  // stream, text
  std::string included;  // the file an include in its body started, or empty
};

// A compile's error, as the trace's last event told it.
struct TracedError {
  bool runtime = false;
  int number = 0;
  std::string source;
  std::uint32_t line = 0;
  std::string statement;
  std::string message;  // catalog text, runtime report, or why it stopped
  std::vector<std::string> chain;
  std::vector<std::string> notes;  // what generated a statement no rule took, outermost first
  struct Closest {
    std::string definition;
    std::uint32_t ruleLine = 0;
    std::string pattern;
    std::uint32_t stoppedAt = 0;
  };
  std::vector<Closest> closest;
  std::string missingName;
  std::uint32_t mainLine = 0;  // the line of the compiled file it belongs to (an include's), from 1
};

struct SourceTrace {
  std::string folder;                      // where the compile ran
  std::string raw;                         // the trace's JSON Lines
  std::optional<TracedError> error;
  std::vector<std::string> filesUsed;      // normal paths of definitions and includes
  bool parsed = false;                     // statements filled from raw
  std::vector<TracedStatement> statements;
};

// Compiles the source (normal path) as trace does, in a child.
SourceTrace traceSource(const std::string& path, const RunLimits& limits, const OverlayLookup& lookup);
// Fills statements from raw, once.
void parseStatements(SourceTrace& trace);

// ---- assembly_check.cpp ----

// One message of NASM on a compiled program.
struct AssemblerMessage {
  std::string file;        // as NASM names it through the markers; empty: the whole program
  std::uint32_t line = 0;  // from 1; 0 with an empty file
  bool error = true;       // an error, else a warning
  std::string text;
};

// Compiles the source (normal path) with %line markers in a child, into a
// scratch folder of the server's, and gives what NASM says of the assembly.
std::vector<AssemblerMessage> assembleSource(const std::string& path, const RunLimits& limits,
                                             const OverlayLookup& lookup);

// ---- definition_analysis.cpp ----

struct LintedFinding {
  std::uint32_t line = 0;
  std::string kind;  // the class name
  std::string text;
  std::uint32_t earlierLine = 0;  // shadowed-rule: the rule that takes the example
};

// One rule as the loader read it.
struct OutlineRule {
  std::uint32_t line = 0;  // the pattern line, from 1
  std::string pattern;
  std::uint32_t bodyLines = 0;
  bool ended = false;  // an end line follows the body
};

struct DefinitionReport {
  std::vector<LintedFinding> findings;
  std::vector<OutlineRule> rules;
  std::uint32_t headerEnd = 0;  // the "/." line ending the header, or 0
  std::string problem;          // a run-time error of the loader, or why the run stopped
};

DefinitionReport checkDefinition(const std::string& path, const RunLimits& limits,
                                 const OverlayLookup& lookup);
// The rule whose lines (pattern to end line) hold the line (from 1), or null.
const OutlineRule* ruleAtLine(const DefinitionReport& report, std::uint32_t line);

// ---- definition_help.cpp ----

// One or two lines on what a body line of this form does; empty for none.
std::string bodyLineHelp(std::string_view line);
// What "%N" (and its size form) at `column` of a body line stands for; empty
// when the column is on no "%" reference.
std::string captureHelp(std::string_view bodyLine, std::size_t column, std::string_view pattern);
// Example statements of the pattern and the earlier rules that take them.
std::string patternHelp(const DefinitionReport& report, const OutlineRule& rule);
// Completion items for a body line that begins with "!" or "&".
Json completionItems(std::string_view line, std::uint32_t lineNumber, std::uint32_t column,
                     PositionEncoding encoding);
// The statement a "!E" line generates with a word in each capture; nothing
// for another line.
std::optional<std::string> generatedStatement(std::string_view bodyLine);
// The first rule that takes the statement, as a compile would choose.
const OutlineRule* ruleTaking(const DefinitionReport& report, std::string_view statement);

// ---- server.cpp ----

enum class DocumentKind : std::uint8_t { definition, source, other };

// A document open in the editor, and what its last check found.
struct Document {
  std::string uri;
  std::string path;  // normal path
  TextLines lines;
  DocumentKind kind = DocumentKind::other;
  bool dirty = true;                          // changed since its last check
  std::optional<SourceTrace> trace;           // a source's compile
  std::optional<DefinitionReport> report;     // a definition's lint and rules
  std::vector<AssemblerMessage> assembly;     // NASM's messages, when it is asked
};

struct Server {
  std::map<std::string, std::unique_ptr<Document>> documents;  // by normal path
  PositionEncoding encoding = PositionEncoding::utf16;
  bool initialized = false;
  bool shutDown = false;
  std::uint32_t debounceMilliseconds = 0;  // quiet time before changes are checked
  bool assemble = false;                   // run NASM on sources that compile
  RunLimits limits;
  std::string* answers = nullptr;  // where messages go instead of standard output (tests)
};

extern Server server;

// zarvo-dev lsp: reads LSP messages on standard input until exit.
int runLanguageServer(const std::vector<std::string>& arguments);
// One message body through the server, without checking documents; the
// messages it sends come back framed (the fuzz target's entry).
std::string handleMessageForTest(std::string_view body);
// Checks the document again if it changed, and publishes its diagnostics.
void checkDocument(Document& document);
Document* documentAt(const std::string& path);
// The editor's text of an open file, for the compiles' reads.
const std::string* openText(const std::string& folder, const std::string& name);
// The text of a file as the editor has it, else as the disk has it.
std::optional<TextLines> fileText(const std::string& path);

// ---- diagnostics.cpp ----

Json rangeOfLine(const TextLines& lines, std::uint32_t line);
Json locationOfLine(const std::string& path, std::uint32_t line);
// What the document's last check found, as the diagnostics to publish.
Json definitionDiagnostics(const Document& document);
Json sourceDiagnostics(const Document& document);

// ---- features.cpp ----

// The answers to requests on an open document; null where nothing is found.
Json hoverAt(Document& document, Position position);
Json definitionAt(Document& document, Position position);
Json referencesAt(Document& document, Position position, bool withDeclaration);
Json documentSymbols(Document& document);
Json completionAt(Document& document, Position position);
