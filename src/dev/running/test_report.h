// SPDX-License-Identifier: MIT
#pragma once
// The results of the tests as text, TAP or JUnit XML, with their diffs.

#include "dev/running/test_case.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The unified diff (diff -u) of two texts shown as visible bytes, under the
// two labels; scratch files go into `folder`. Empty when they are equal.
std::string unifiedDiff(const std::string& folder, std::string_view before,
                        std::string_view after, const std::string& beforeLabel,
                        const std::string& afterLabel);
// "PASS NAME" or "FAIL NAME: REASON", a line end, then the details if asked.
std::string textResultLine(const TestCase& test, const TestResult& result, bool withDetails);
// The TAP version 13 lines of test number `number` (from 1).
std::string tapResultLines(std::size_t number, const TestCase& test, const TestResult& result);
// The text as XML character data or attribute value: markup escaped, bytes
// XML cannot hold written out as visible bytes.
std::string xmlText(std::string_view text);
// A JUnit XML report of the tests and their results, in the same order.
std::string junitReport(const std::vector<TestCase>& tests, const std::vector<TestResult>& results);
