// SPDX-License-Identifier: MIT
#pragma once
// The message catalog and the error report that ends a failed compile.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// ---- message_catalog.cpp ----

// One stored message; entries are never freed and stay after the catalog closes.
struct CatalogEntry {
  CatalogEntry* next = nullptr;  // next entry of the same bucket
  std::string key;               // e.g. "1.5", compared exactly
  std::string text;              // the message
};

constexpr std::size_t catalogBucketCount = 101;
// Chains of entries by catalogHash of their key, newest key of a bucket first.
extern std::array<CatalogEntry*, catalogBucketCount> catalogBuckets;
// Id of the open catalog: 0 none, 1 open.
extern std::int16_t currentCatalog;

// Opens a catalog by name (searched through NLSPATH and LANG) or by a path
// containing "\". Returns 1 when loaded, 0 when none was found, -1 when one is open.
std::int16_t openCatalog(std::string_view name);
// The catalog installed with the program, share/zarvo/cats.en under the
// installation prefix, as a path from the program's folder.
constexpr const char* installedCatalogPath = "/../share/zarvo/cats.en";
// Opens that catalog, the last place a report looks: a program in a build
// tree has none. Returns as openCatalog.
std::int16_t openInstalledCatalog();
std::string getCatalogMessage(std::int16_t catalog, std::int16_t set, std::int16_t number,
                              std::string_view defaultText);
void closeCatalog(std::int16_t catalog);
// Empties the table and closes the catalog, for harnesses that run many
// compiles in one process; a run itself never empties it.
void discardCatalog();

int loadCatalogFile(std::string_view path);
std::size_t catalogHash(std::string_view key);
CatalogEntry* findCatalogEntry(std::string_view key);
CatalogEntry* addCatalogEntry(std::string_view key, std::string_view text);
// Returns the text before the first delimiter and removes it and the delimiter
// from the text; without a delimiter, all of the text, leaving it empty.
std::string splitAtDelimiter(std::string& text, char delimiter);
// The key of a message: "SET.NUMBER" in signed decimals, cut to 10 characters.
std::string catalogKey(std::int16_t set, std::int16_t number);

// ---- report_error.cpp ----

enum class CompileError : std::uint8_t {
  malformedOperand = 3,
  noSlotOrExtension = 4,
  noRuleMatches = 5,
  undefinedType = 6,
  undeclaredName = 7,
  stringWithoutPercent = 8,
  unterminatedString = 9,
  unbalancedParentheses = 10,
  sourceLineTooLong = 11,
};

// Prints the catalog text of the error and the source place, closes the
// temporary files and ends the process (exit code 1, or the error number
// when no catalog can be found).
[[noreturn]] void reportError(CompileError error);
