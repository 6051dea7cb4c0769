// SPDX-License-Identifier: MIT
#include "dev/lsp/protocol/server.h"

#include "dev/lsp/features/diagnostics.h"
#include "dev/lsp/features/requests.h"
#include "dev/lsp/features/workspace.h"
#include "dev/lsp/protocol/json_access.h"
#include "dev/lsp/protocol/message_reader.h"
#include "dev/lsp/protocol/protocol_json.h"
#include "dev/lsp/protocol/text_positions.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Runs an LSP session over standard input and output. The loop in runLanguageServer takes framed
// messages from the reader and hands each body through handleSafely and handleBody to
// answerMessage, which picks the request or notification handler; the handlers share the one
// Server object. When no whole message is waiting the loop polls, and once the input has been
// quiet for the debounce time it checks the changed documents. Answers go out through send, which
// first publishes the diagnostics of the documents checked so far. Other requests are refused
// before initialize and after shutdown.
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;
constexpr int serverNotInitialized = -32002;

// The server's state: what the client opened, and where the session is.
struct Server {
  Workspace workspace;
  bool initialized = false;
  bool shutDown = false;
  std::optional<int> exitCode;  // set by the exit notification
  std::string version;          // the serverInfo version the initialize answer gives
};

// One for the process and never reset: after an exit notification a second run would find exitCode
// set and return at once.
Server server;

// A write may take only part of the message, so what was taken is cut off the front and the loop
// goes on with the rest.
void writeMessage(const Json& message) {
  const std::string framed = framedMessage(dumpJson(message));
  std::string_view rest = framed;
  while (!rest.empty()) {
    const ssize_t wrote = ::write(1, rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return;
    rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// Goes straight to writeMessage, because send would call publishChecked, which itself calls this.
void publish(const std::string& uri, Json diagnostics) {
  writeMessage({{"jsonrpc", "2.0"},
                {"method", "textDocument/publishDiagnostics"},
                {"params", {{"uri", uri}, {"diagnostics", std::move(diagnostics)}}}});
}

// The diagnostics of the documents checked, each before any later message.
void publishChecked() {
  for (const Document* document : server.workspace.takeChecked())
    publish(document->uri, toJson(diagnosticsOf(server.workspace, *document)));
}

void send(const Json& message) {
  publishChecked();
  writeMessage(message);
}

void respond(const Json& id, Json result) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void respondError(const Json& id, int code, const std::string& text) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
}

std::optional<std::string> uriOf(const Json& params) {
  const Json* document = member(params, "textDocument");
  return document == nullptr ? std::nullopt : stringMember(*document, "uri");
}

// One entry of contentChanges: without a range its text replaces the whole document, otherwise
// just that range. The line starts are rebuilt each time, as the next change's positions refer to
// the text this one leaves.
void applyChange(Document& document, const Json& change) {
  const std::optional<std::string> text = stringMember(change, "text");
  if (!text)
    return;
  const Json* range = member(change, "range");
  if (range == nullptr) {
    setText(document.lines, *text);
    return;
  }
  // positionOf looks for a member named position, so each end of the range is wrapped in one to
  // reuse its clamping.
  Json start = {{"position", member(*range, "start") ? *member(*range, "start") : Json()}};
  Json end = {{"position", member(*range, "end") ? *member(*range, "end") : Json()}};
  const std::size_t from = byteOffset(document.lines, positionOf(start), server.workspace.encoding);
  // An end before the start would make to - from wrap round; raised to from, it becomes a plain
  // insertion. With from at 5 and the end at 3, the text goes in at 5 and nothing is removed.
  const std::size_t to =
      std::max(from, byteOffset(document.lines, positionOf(end), server.workspace.encoding));
  std::string edited = document.lines.text;
  edited.replace(from, to - from, *text);
  setText(document.lines, std::move(edited));
}

void openDocument(const Json& params) {
  const Json* item = member(params, "textDocument");
  const std::optional<std::string> uri = uriOf(params);
  const std::optional<std::string> path = uri ? pathOfUri(*uri) : std::nullopt;
  const std::optional<std::string> text = item ? stringMember(*item, "text") : std::nullopt;
  if (!path || !text)
    return;
  server.workspace.open(*uri, *path, *text);
}

void changeDocument(const Json& params) {
  const std::optional<std::string> uri = uriOf(params);
  const std::optional<std::string> path = uri ? pathOfUri(*uri) : std::nullopt;
  Document* document = path ? server.workspace.documentAt(*path) : nullptr;
  const Json* changes = member(params, "contentChanges");
  if (document == nullptr || changes == nullptr || !changes->is_array())
    return;
  // In the order sent, since each range is counted in the text left by the changes before it. The
  // workspace is told once, after the last.
  for (const Json& change : *changes)
    applyChange(*document, change);
  server.workspace.changed(*document);
}

void closeDocument(const Json& params) {
  const std::optional<std::string> uri = uriOf(params);
  const std::optional<std::string> path = uri ? pathOfUri(*uri) : std::nullopt;
  Document* document = path ? server.workspace.documentAt(*path) : nullptr;
  if (document == nullptr)
    return;
  // Diagnostics still waiting must go out before the empty list, or they would bring back markers
  // it has just cleared. The close comes last because the document's uri and path are read up to
  // then.
  publishChecked();
  publish(document->uri, Json::array());
  server.workspace.close(document->path);
}

// Serves both the initialize options and later configuration changes. An absent setting keeps its
// value, and one out of range moves to the nearest bound: a compileTimeout of 0 becomes 10.
void readSettings(const Json& options) {
  if (const std::optional<std::int64_t> debounce = integerMember(options, "debounce"))
    server.workspace.debounceMilliseconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*debounce, 0, 10000));
  if (const std::optional<std::int64_t> timeout = integerMember(options, "compileTimeout"))
    server.workspace.limits.milliseconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*timeout, 10, 60000));
  // Results made under the other setting no longer hold, so the sources are marked again, even
  // when the value is the same as before.
  if (const Json* nasm = member(options, "nasm"); nasm != nullptr && nasm->is_boolean()) {
    server.workspace.assemble = nasm->get<bool>();
    server.workspace.markEverySource();
  }
}

Json initializeResult(const Json& params) {
  // UTF-16 is LSP's default; utf-8 is taken when it stands anywhere in the client's list, whatever
  // the order. The choice has to hold for the whole session, because columns are counted in it
  // both ways.
  server.workspace.encoding = PositionEncoding::utf16;
  const Json* capabilities = member(params, "capabilities");
  const Json* general = capabilities ? member(*capabilities, "general") : nullptr;
  const Json* offered = general ? member(*general, "positionEncodings") : nullptr;
  if (offered != nullptr && offered->is_array())
    for (const Json& encoding : *offered)
      if (encoding == "utf-8")
        server.workspace.encoding = PositionEncoding::utf8;
  if (const Json* options = member(params, "initializationOptions"))
    readSettings(*options);
  // Change 2 asks for incremental edits, which is why applyChange handles ranges; save brings the
  // didSave notifications that mark the sources.
  return {{"capabilities",
           {{"positionEncoding", server.workspace.encoding == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", true}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentSymbolProvider", true},
            {"completionProvider", {{"triggerCharacters", {"!", "&"}}}},
            {"semanticTokensProvider",
             {{"legend", {{"tokenTypes", semanticTokenTypes()}, {"tokenModifiers", {"declaration"}}}},
              {"full", true},
              {"range", true}}}}},
          {"serverInfo", {{"name", "zarvo-dev lsp"}, {"version", server.version}}}};
}

// A request on an open document: checked first, so the answer is of its text.
void answerOnDocument(const Json& id, const std::string& method, const Json& params) {
  const std::optional<std::string> uri = uriOf(params);
  const std::optional<std::string> path = uri ? pathOfUri(*uri) : std::nullopt;
  Workspace& workspace = server.workspace;
  Document* document = path ? workspace.documentAt(*path) : nullptr;
  if (document == nullptr) {
    respondError(id, invalidParams, "no open document " + uri.value_or("(no uri)"));
    return;
  }
  workspace.check(*document);
  // Within the text: no feature sees a line or column past its end.
  const Position position = clampedPosition(document->lines, positionOf(params), workspace.encoding);
  if (method == "textDocument/hover")
    return respond(id, toJson(hoverAt(workspace, *document, position)));
  if (method == "textDocument/definition")
    return respond(id, toJson(definitionAt(workspace, *document, position)));
  if (method == "textDocument/documentSymbol")
    return respond(id, toJson(documentSymbols(workspace, *document)));
  if (method == "textDocument/completion")
    return respond(id, toJson(completionAt(workspace, *document, position)));
  // Stands for both /full and /range. Only the latter reads a range, and without a usable one it
  // is answered like /full.
  if (method.starts_with("textDocument/semanticTokens/"))
    return respond(id, toJson(semanticTokensOf(workspace, *document,
                                               method.ends_with("/range") ? rangeOf(params)
                                                                          : std::nullopt)));
  // What is left is textDocument/references. A method added to isDocumentRequest without a branch
  // above would be answered as one too.
  const Json* context = member(params, "context");
  const Json* declaration = context ? member(*context, "includeDeclaration") : nullptr;
  respond(id, toJson(referencesAt(workspace, *document, position,
                                  declaration != nullptr && *declaration == true)));
}

bool isDocumentRequest(const std::string& method) {
  return method == "textDocument/hover" || method == "textDocument/definition" ||
         method == "textDocument/references" || method == "textDocument/documentSymbol" ||
         method == "textDocument/completion" || method == "textDocument/semanticTokens/full" ||
         method == "textDocument/semanticTokens/range";
}

// The checks follow the session's life from its end backwards, so an initialize after shutdown is
// refused as well.
void handleRequest(const Json& id, const std::string& method, const Json& params) {
  if (server.shutDown)
    return respondError(id, invalidRequest, "the server is shut down");
  if (method == "initialize") {
    // A second one would switch the position encoding under open documents.
    if (server.initialized)
      return respondError(id, invalidRequest, "the server is initialized already");
    server.initialized = true;
    return respond(id, initializeResult(params));
  }
  if (!server.initialized)
    return respondError(id, serverNotInitialized, "initialize first");
  if (method == "shutdown") {
    server.shutDown = true;
    return respond(id, nullptr);
  }
  if (isDocumentRequest(method))
    return answerOnDocument(id, method, params);
  respondError(id, methodNotFound, "no method " + method);
}

// Nothing here sends an error, not even for an unknown method. The exit test comes before the
// state check, so it ends the server in any state.
void handleNotification(const std::string& method, const Json& params) {
  if (method == "exit") {
    server.exitCode = server.shutDown ? 0 : 1;
    return;
  }
  if (!server.initialized || server.shutDown)
    return;
  if (method == "textDocument/didOpen")
    openDocument(params);
  else if (method == "textDocument/didChange")
    changeDocument(params);
  else if (method == "textDocument/didClose")
    closeDocument(params);
  else if (method == "textDocument/didSave" || method == "workspace/didChangeWatchedFiles")
    server.workspace.markEverySource();
  else if (method == "workspace/didChangeConfiguration" && member(params, "settings") != nullptr)
    readSettings(*member(params, "settings"));
}

void answerMessage(const Json& message) {
  const std::optional<std::string> method = stringMember(message, "method");
  const Json* id = member(message, "id");
  // Without a method, a result or an error it is neither request nor response. The id is echoed
  // only when it is a string or an integer, the forms accepted below; otherwise the error carries
  // null.
  if (!message.is_object() || (!method && member(message, "result") == nullptr &&
                               member(message, "error") == nullptr))
    return respondError(id != nullptr && (id->is_string() || id->is_number_integer()) ? *id
                                                                                      : Json(),
                        invalidRequest, "the message is no request");
  if (!method)
    return;  // a response: the server asks the client nothing
  const Json* params = member(message, "params");
  const Json none = Json::object();
  // A missing id is what makes it a notification. For absent params both handlers get an empty
  // object, so they can look members up without a null check.
  if (id == nullptr)
    return handleNotification(*method, params != nullptr ? *params : none);
  if (!id->is_string() && !id->is_number_integer())
    return respondError(nullptr, invalidRequest, "the request's id is no number or string");
  handleRequest(*id, *method, params != nullptr ? *params : none);
}

// False when the body is no JSON.
bool handleBody(std::string_view body) {
  const Json message = parseMessage(body);
  // The false travels through handleSafely to runLanguageServer, which then calls bodyRejected.
  if (message.is_discarded()) {
    respondError(nullptr, parseError, "the message is no JSON");
    return false;
  }
  answerMessage(message);
  return true;
}

bool handleSafely(std::string_view body) {
  // Only running out of memory can throw here; the server answers and goes on.
  try {
    const bool json = handleBody(body);
    // For messages that send no answer, such as notifications: the diagnostics of a check would
    // otherwise wait for the next send.
    publishChecked();
    return json;
  } catch (const std::exception& failure) {
    // The id is not known here, so the error carries null. True is returned because the failure
    // says nothing about the framing, and the reader must not drop what follows.
    respondError(nullptr, internalError, failure.what());
    return true;
  }
}

}  // namespace

int runLanguageServer(std::string_view version) {
  server.version = version;
  // With the signal ignored, writing to a client that has gone fails inside writeMessage instead
  // of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Each check's trace is a large string made and freed again. glibc would
  // raise its mmap threshold to the size of the first one freed and keep
  // later ones on a heap that never shrinks; a fixed threshold returns
  // each to the system, so memory stays flat over any number of edits.
  ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
  MessageReader reader;
  char buffer[65536];
  while (!server.exitCode) {
    // Messages already buffered are taken before poll is called, since poll sees only bytes still
    // unread and would sleep over those in the reader.
    ReadMessage message = takeMessage(reader);
    if (message.outcome == ReadOutcome::message) {
      if (!handleSafely(message.body))
        bodyRejected(reader);
      continue;
    }
    if (message.outcome == ReadOutcome::malformed) {
      respondError(nullptr, parseError, message.problem);
      continue;
    }
    struct pollfd input = {0, POLLIN, 0};
    // The wait starts anew after each arrival, so this check runs only once input has paused: with
    // a debounce of 200 and bytes coming every 100 ms it keeps being put off. With nothing
    // changed, -1 waits without a limit.
    const int waited = ::poll(&input, 1, server.workspace.anyChanged() ? static_cast<int>(server.workspace.debounceMilliseconds) : -1);
    if (waited < 0 && errno == EINTR)
      continue;
    if (waited == 0) {
      server.workspace.checkChanged();
      publishChecked();
      continue;
    }
    const ssize_t got = ::read(0, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return server.shutDown ? 0 : 1;
    feedBytes(reader, std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  return *server.exitCode;
}
