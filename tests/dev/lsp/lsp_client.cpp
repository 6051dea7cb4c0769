// SPDX-License-Identifier: MIT
#include "lsp_client.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a language server as a child process and talks to it over two pipes in JSON messages framed
// by Content-Length. Waiting gathers bytes in pending, cuts whole messages from its front and
// keeps in unclaimed those the caller did not ask for, so a later wait can still find them.
// startServer comes before any message, and stopServer ends the process and resets the client for
// another start. Deadlines use the steady clock, which a change of the system time does not move.
std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A whole framed message from the pending bytes, if there is one.
std::optional<Json> takeFramed(LspClient& client) {
  const std::size_t end = client.pending.find("\r\n\r\n");
  if (end == std::string::npos)
    return std::nullopt;
  const std::size_t at = client.pending.find("Content-Length: ");
  if (at == std::string::npos || at > end)
    return std::nullopt;
  // The 16 skips the header name, colon and space. For "Content-Length: 2" and the body {}, end is
  // 17, so the substring is "2" and the frame takes 17 + 4 + 2 = 23 bytes.
  const std::size_t length = std::stoul(client.pending.substr(at + 16, end - at - 16));
  // A partial body stays in pending, and the header is read again once more bytes have come.
  if (client.pending.size() < end + 4 + length)
    return std::nullopt;
  Json message = Json::parse(client.pending.substr(end + 4, length));
  client.pending.erase(0, end + 4 + length);
  return message;
}

bool readMore(LspClient& client, int milliseconds) {
  // Polling first keeps the read from blocking past the caller's time; false means a timeout, a
  // failure or the end of the output.
  struct pollfd ready = {client.fromServer, POLLIN, 0};
  if (::poll(&ready, 1, milliseconds) <= 0)
    return false;
  char buffer[65536];
  const ssize_t got = ::read(client.fromServer, buffer, sizeof buffer);
  if (got <= 0)
    return false;
  client.pending.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

void startServer(LspClient& client, const std::string& program, const std::string& folder) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0)
    return;
  client.pid = ::fork();
  if (client.pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    if (::chdir(folder.c_str()) != 0)
      ::_exit(126);
    // A signal the test runner ignores would stay ignored in the server.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
      std::signal(signalNumber, SIG_DFL);
    ::execl(program.c_str(), program.c_str(), "lsp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  client.toServer = in[1];
  client.fromServer = out[0];
  // Writing to a server that has ended then fails in sendRaw instead of killing the test process.
  std::signal(SIGPIPE, SIG_IGN);
}

void sendRaw(LspClient& client, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // A pipe may take only part of the bytes.
    const ssize_t wrote = ::write(client.toServer, bytes.data() + sent, bytes.size() - sent);
    if (wrote <= 0)
      return;
    sent += static_cast<std::size_t>(wrote);
  }
}

void sendMessage(LspClient& client, const Json& message) {
  const std::string body = message.dump();
  sendRaw(client, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

void notify(LspClient& client, const std::string& method, Json params) {
  sendMessage(client, {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

Json request(LspClient& client, const std::string& method, Json params) {
  const int id = client.nextId++;
  sendMessage(client,
              {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
  std::optional<Json> answer = waitFor(client, [&](const Json& message) {
    return message.contains("id") && message["id"] == id;
  });
  return answer ? *answer : Json();
}

std::optional<Json> waitFor(LspClient& client, const std::function<bool(const Json&)>& wanted,
                            int milliseconds) {
  // An earlier wait may have read the message already, such as diagnostics that came before a
  // request's answer.
  for (auto it = client.unclaimed.begin(); it != client.unclaimed.end(); ++it) {
    if (wanted(*it)) {
      Json found = *it;
      client.unclaimed.erase(it);
      return found;
    }
  }
  const std::int64_t deadline = now() + milliseconds;
  for (;;) {
    // One read can bring several messages, so whole ones are used up before blocking for more.
    while (std::optional<Json> message = takeFramed(client)) {
      if (wanted(*message))
        return message;
      client.unclaimed.push_back(std::move(*message));
    }
    const std::int64_t left = deadline - now();
    if (left <= 0 || !readMore(client, static_cast<int>(left)))
      return std::nullopt;
  }
}

std::optional<Json> diagnosticsFor(LspClient& client, const std::string& uri, int milliseconds) {
  return waitFor(
      client,
      [&](const Json& message) {
        // Answers carry no method, and testing it first keeps params from being looked up in them.
        return message.value("method", "") == "textDocument/publishDiagnostics" &&
               message["params"]["uri"] == uri;
      },
      milliseconds);
}

int waitForExit(LspClient& client, int milliseconds) {
  const std::int64_t deadline = now() + milliseconds;
  int status = 0;
  while (now() < deadline) {
    if (::waitpid(client.pid, &status, WNOHANG) == client.pid) {
      // Once reaped, the process number may be reused, so it is forgotten and stopServer will not
      // signal it.
      client.pid = -1;
      // A signal gives 128 plus its number: SIGTERM, 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::usleep(5000);
  }
  return -1;
}

void stopServer(LspClient& client) {
  // End of input lets the server finish by itself; SIGKILL follows only after five seconds.
  if (client.toServer >= 0)
    ::close(client.toServer);
  if (client.pid > 0 && waitForExit(client, 5000) < 0) {
    ::kill(client.pid, SIGKILL);
    ::waitpid(client.pid, nullptr, 0);
  }
  if (client.fromServer >= 0)
    ::close(client.fromServer);
  // With -1 in the process number and both descriptors, a second stop does nothing.
  client = LspClient{};
}

std::string commandOutput(const std::string& folder, const std::vector<std::string>& command) {
  int out[2];
  if (::pipe(out) != 0)
    return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    if (::chdir(folder.c_str()) != 0)
      ::_exit(126);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
      arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ::execv(arguments[0], arguments.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  char buffer[65536];
  ssize_t got = 0;
  // Output is drained before waitpid: a child that filled the pipe would block in write and never
  // end.
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return output;
}

std::string uriOf(const std::string& path) { return "file://" + path; }

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}
