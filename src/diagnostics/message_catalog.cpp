// SPDX-License-Identifier: MIT
#include "diagnostics/diagnostics.h"

#include "state/compiler_state.h"
#include "platform/platform.h"

#include <cstdlib>
#include <new>

// Loads KEY:TEXT lines from catalog files into one process-wide hash table and answers message
// lookups from it. Opening finds a file by search path, direct path or installation folder, and
// loading adds its lines to the chained buckets. A lookup builds its key from two numbers and
// needs the id that opening returned. Closing only resets that id, so entries outlive it until the
// table is discarded.
std::array<CatalogEntry*, catalogBucketCount> catalogBuckets{};
std::int16_t currentCatalog = 0;

namespace {

constexpr std::size_t maxCatalogText = 255;
constexpr std::size_t maxKeyLength = 10;

std::string cutText(std::string text) {
  if (text.size() > maxCatalogText)
    text.resize(maxCatalogText);
  return text;
}

// Entries come from malloc so that a shortage drops the line instead of
// ending the run through the allocation-failure report.
CatalogEntry* allocateEntry() {
  void* memory = std::malloc(sizeof(CatalogEntry));
  if (memory == nullptr)
    return nullptr;
  // Placement new on raw memory: whoever frees an entry must run its destructor and then
  // std::free, never delete.
  return new (memory) CatalogEntry;
}

// The candidate paths for one NLSPATH element, in the order they are tried.
bool loadFromFolder(const std::string& folder, std::string_view name,
                    const std::string& language) {
  std::string shortLanguage = language.substr(0, 2);
  // For folder "c", name "cats" and language "en-GB" the tries are c\en-GB\cats, c\cats.en-GB and
  // c\cats.en; the first that loads ends them.
  if (loadCatalogFile(cutText(folder + "\\" + language + "\\" + std::string(name))))
    return true;
  if (loadCatalogFile(cutText(folder + "\\" + std::string(name) + "." + language)))
    return true;
  // "en-GB", and the POSIX form "en_US.UTF-8" or "de_DE@euro", fall back to
  // the language alone.
  return language.size() >= 3 && (language[2] == '-' || language[2] == '_') &&
         loadCatalogFile(cutText(folder + "\\" + std::string(name) + "." + shortLanguage));
}

}  // namespace

std::size_t catalogHash(std::string_view key) {
  // Long keys wrap at 16 bits, in the same way for adding and finding. "1.5" runs through 49, 1565
  // and 48568 and lands in bucket 88.
  std::uint16_t h = 0;
  for (char c : key)
    h = static_cast<std::uint16_t>(h * 31 + static_cast<unsigned char>(c));
  return h % catalogBucketCount;
}

CatalogEntry* findCatalogEntry(std::string_view key) {
  for (CatalogEntry* entry = catalogBuckets[catalogHash(key)]; entry != nullptr;
       entry = entry->next)
    if (entry->key == key)
      return entry;
  return nullptr;
}

CatalogEntry* addCatalogEntry(std::string_view key, std::string_view text) {
  if (key.empty() || text.empty())
    return nullptr;
  CatalogEntry* entry = findCatalogEntry(key);
  if (entry == nullptr) {
    entry = allocateEntry();
    if (entry == nullptr)
      return nullptr;
    entry->key = std::string(key);
    std::size_t bucket = catalogHash(key);
    entry->next = catalogBuckets[bucket];
    catalogBuckets[bucket] = entry;
  }
  // A repeated key arrives here with its old entry, so the last text loaded wins and the chain
  // holds no duplicates.
  entry->text = std::string(text);
  return entry;
}

std::string splitAtDelimiter(std::string& text, char delimiter) {
  std::size_t at = text.find(delimiter);
  if (at == std::string::npos) {
    std::string whole;
    whole.swap(text);
    return whole;
  }
  std::string before = text.substr(0, at);
  text.erase(0, at + 1);
  return before;
}

int loadCatalogFile(std::string_view path) {
  TextFile file;
  if (!tryOpenTextFile(file, path))
    return 0;
  while (std::optional<std::string> line = readLine(file)) {
    if (!line->empty() && (*line)[0] == '#')
      continue;
    // Only the first colon splits: "1.5:Bad: x" stores "Bad: x". A line without one leaves an
    // empty text and is dropped.
    std::string key = splitAtDelimiter(*line, ':');
    addCatalogEntry(key, *line);
  }
  closeTextFile(file);
  return 1;
}

std::int16_t openCatalog(std::string_view name) {
  if (currentCatalog != 0)
    return -1;
  if (name.find('\\') != std::string_view::npos) {
    currentCatalog = static_cast<std::int16_t>(loadCatalogFile(name));
    return currentCatalog;
  }
  std::string language = cutText(environmentVariable("LANG"));
  std::string searchPath = cutText(environmentVariable("NLSPATH"));
  for (;;) {
    std::string folder = splitAtDelimiter(searchPath, ';');
    // Taking the last element leaves searchPath empty, so the next pass ends here; an empty
    // element in the middle, as in "a;;b", ends the search before b.
    if (folder.empty())
      return 0;
    if (loadFromFolder(folder, name, language)) {
      currentCatalog = 1;
      return 1;
    }
  }
}

std::int16_t openInstalledCatalog() {
  if (currentCatalog != 0)
    return -1;
  const std::string folder = programFolder();
  if (folder.empty())
    return 0;
  currentCatalog = static_cast<std::int16_t>(loadCatalogFile(folder + installedCatalogPath));
  return currentCatalog;
}

std::string catalogKey(std::int16_t set, std::int16_t number) {
  std::string key = numberToText(set) + "." + numberToText(number);
  // "-32768.-32768" has 13 characters and becomes "-32768.-32".
  if (key.size() > maxKeyLength)
    key.resize(maxKeyLength);
  return key;
}

std::string getCatalogMessage(std::int16_t catalog, std::int16_t set, std::int16_t number,
                              std::string_view defaultText) {
  if (catalog != currentCatalog)
    return std::string(defaultText);
  const CatalogEntry* entry = findCatalogEntry(catalogKey(set, number));
  return entry != nullptr ? entry->text : std::string(defaultText);
}

void closeCatalog(std::int16_t) { currentCatalog = 0; }

void discardCatalog() {
  for (CatalogEntry*& head : catalogBuckets) {
    while (head != nullptr) {
      // Read before the entry is destroyed; head is a reference, so the bucket itself ends up
      // null.
      CatalogEntry* next = head->next;
      head->~CatalogEntry();
      std::free(head);
      head = next;
    }
  }
  currentCatalog = 0;
}
