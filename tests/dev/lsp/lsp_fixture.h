// SPDX-License-Identifier: MIT
#pragma once
// A server started per test in a scratch copy of the Pebble example and of
// fixtures/, with the requests the tests send most.

#include "lsp_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// Gives each test its own scratch folder and a server running in it. SetUp fills the folder before
// starting the server but sends no initialize, so a test does that itself; the request helpers
// then build URIs from scratch and go through the shared client. TearDown stops the server before
// removing the folder it works in, and copes with a test that has already ended the process.
class LanguageServer : public testing::Test {
protected:
  void SetUp() override {
    program = ZARVO_DEV;
    std::string folder = (std::filesystem::temp_directory_path() / "zarvo-lsp-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    scratch = std::filesystem::canonical(folder).string();
    // Not recursive: only the files directly in each directory are copied, and a name present in
    // both throws.
    std::filesystem::copy(PEBBLE_DIR, scratch);
    std::filesystem::copy(FIXTURE_DIR, scratch);
    std::filesystem::copy_file(CATALOG, scratch + "/cats.en",
                  std::filesystem::copy_options::overwrite_existing);
    startServer(client, program, scratch);
  }
  void TearDown() override {
    stopServer(client);
    // Empty when the folder could not be made and SetUp returned early.
    if (!scratch.empty())
      std::filesystem::remove_all(scratch);
  }

  Json initialize(Json capabilities = Json::object(), Json options = Json::object()) {
    return request(client, "initialize",
                   {{"processId", nullptr},
                    {"rootUri", uriOf(scratch)},
                    {"capabilities", std::move(capabilities)},
                    {"initializationOptions", std::move(options)}});
  }
  // Opens the file with the text and returns the diagnostics published for it.
  Json open(const std::string& name, const std::string& text) {
    notify(client, "textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri(name)}, {"languageId", "zarvo"}, {"version", 1}, {"text", text}}}});
    std::optional<Json> published = diagnosticsFor(client, uri(name));
    EXPECT_TRUE(published) << name;
    return published ? (*published)["params"]["diagnostics"] : Json();
  }
  Json at(const std::string& method, const std::string& name, std::uint32_t line,
          std::uint32_t column, Json more = Json::object()) {
    Json params = {{"textDocument", {{"uri", uri(name)}}},
                   {"position", {{"line", line}, {"character", column}}}};
    // Adds keys such as the context of a references request; a key already there is replaced.
    params.update(more);
    return request(client, method, params);
  }
  std::string uri(const std::string& name) const { return uriOf(scratch + "/" + name); }
  std::string path(const std::string& name) const { return scratch + "/" + name; }

  std::string program;
  std::string scratch;
  LspClient client;
};
