// SPDX-License-Identifier: MIT
#pragma once
// A scripted LSP client for the tests: starts `zarvo-dev lsp`, sends
// messages and reads the server's, with a deadline on every wait.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::json;

struct LspClient {
  int pid = -1;
  int toServer = -1;
  int fromServer = -1;
  std::string pending;          // bytes read and not yet taken
  std::vector<Json> unclaimed;  // messages read while waiting for another
  int nextId = 1;
};

// Starts the server in `folder`.
void startServer(LspClient& client, const std::string& program, const std::string& folder);
void sendRaw(LspClient& client, const std::string& bytes);
void sendMessage(LspClient& client, const Json& message);
void notify(LspClient& client, const std::string& method, Json params);
// Sends a request and waits for its answer (the whole response).
Json request(LspClient& client, const std::string& method, Json params);
// The next message that satisfies the test, within 10 seconds; null when none came.
std::optional<Json> waitFor(LspClient& client, const std::function<bool(const Json&)>& wanted,
                            int milliseconds = 10000);
// The next diagnostics published for the URI.
std::optional<Json> diagnosticsFor(LspClient& client, const std::string& uri,
                                   int milliseconds = 10000);
// Waits for the server to end; its exit code, or -1 when it did not end.
int waitForExit(LspClient& client, int milliseconds = 10000);
void stopServer(LspClient& client);

// The output of a command run in `folder`.
std::string commandOutput(const std::string& folder, const std::vector<std::string>& command);
std::string uriOf(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
