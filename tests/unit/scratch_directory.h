// SPDX-License-Identifier: MIT
#pragma once
// A fresh compiler state and a fresh temporary working directory per test,
// since the compiler works in the current directory.

#include "definitions/definitions.h"
#include "diagnostics/diagnostics.h"
#include "state/compiler_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class InScratchDirectory : public testing::Test {
protected:
  void SetUp() override {
    state = CompilerState{};
    clearCatalog();
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    std::filesystem::current_path(directory_);
    unsetenv("NLSPATH");
    unsetenv("LANG");
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(directory_);
    state = CompilerState{};
    clearCatalog();
  }

  // Writes a file into the scratch directory exactly as given.
  static void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  static std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void clearCatalog() { discardCatalog(); }

  // Loads rules the way a run does, from a definition file of the patterns,
  // each rule with the given body lines and closed by a line of its marker.
  static std::unique_ptr<RuleSet> loadRules(const std::vector<std::string>& patterns,
                                            const std::vector<std::string>& body = {}) {
    std::string text = "/.\n";
    for (const std::string& pattern : patterns) {
      text += pattern + "\n";
      for (const std::string& line : body)
        text += line + "\n";
      text += pattern.substr(0, 1) + "\n";
    }
    writeFile("rules.def", text + "/.\n");
    return loadDefinition("rules.def");
  }

private:
  std::filesystem::path previous_;
  std::filesystem::path directory_;
};
