// SPDX-License-Identifier: MIT
#pragma once
// The tests of the folders and files given.

#include "dev/running/test_case.h"

#include <string>
#include <vector>

// The tests of the PATHs, in name order, each once: a folder's sources (not
// in hidden folders) with their definition and an expected result beside
// them, and each source named (a PATH that is not there fails as a source
// that cannot be read). `skipped` gets, sorted, each source of a folder that
// has its definition but no expected result and was not named.
void findTests(const std::vector<std::string>& paths, std::vector<TestCase>& tests,
               std::vector<std::string>& skipped);
