// SPDX-License-Identifier: MIT
#pragma once
// The compact records a compile's child writes and the server reads: their
// tags, the writing of their fields, and a reader that stops at a cut.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace record_format {

// A record is a tag byte and its fields: numbers as LEB128, texts as their
// length then their bytes. Tables come before their first use, so a record
// names a file or a rule by its number. A zero byte ends the records.
inline constexpr std::string_view magic = "ZRC1";

enum Tag : char {
  fileTag = 'F',       // text: a file's name, numbered in order
  ruleTag = 'R',       // file, line, pattern: a rule, numbered in order
  statementTag = 'S',  // file, line, depth, rule, text, count, captures
  writeTag = 'W',      // stream, text
  includeTag = 'I',    // file: the compile starts reading it
  errorTag = 'E',      // see RecordView::error in record_writer.cpp
  tokenTag = 'T',      // line, start, length, kind, modifiers
  nameTag = 'N',       // text, procedure, line
  snippetTag = 'P',    // label, snippet, documentation, rule line
};

inline void putNumber(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(0x80 | (value & 0x7F));
    value >>= 7;
  }
  out += static_cast<char>(value);
}

inline void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size());
  out.append(text);
}

inline void putTexts(std::string& out, const std::vector<std::string>& texts) {
  putNumber(out, texts.size());
  for (const std::string& text : texts)
    putText(out, text);
}


// Reads fields; past a cut or a bad number it reads nothing more and ok()
// is false.
class RecordReader {
public:
  explicit RecordReader(std::string_view bytes) : rest_(bytes) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return rest_.empty() || rest_.front() == '\0'; }
  char tag() { return take(1).empty() ? '\0' : bytesTaken_.front(); }

  std::uint64_t number() {
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (rest_.empty())
        break;
      const auto byte = static_cast<unsigned char>(rest_.front());
      rest_.remove_prefix(1);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0)
        return value;
    }
    ok_ = false;
    return 0;
  }

  std::uint32_t small() {
    const std::uint64_t value = number();
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
  }

  std::string_view text() { return take(number()); }

  std::vector<std::string> texts() {
    std::vector<std::string> list;
    for (std::uint64_t count = number(); ok_ && count > 0; --count)
      list.emplace_back(text());
    return list;
  }

private:
  std::string_view take(std::uint64_t size) {
    if (!ok_ || size > rest_.size()) {
      ok_ = false;
      return bytesTaken_ = {};
    }
    bytesTaken_ = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return bytesTaken_;
  }

  std::string_view rest_;
  std::string_view bytesTaken_;
  bool ok_ = true;
};

}  // namespace record_format
