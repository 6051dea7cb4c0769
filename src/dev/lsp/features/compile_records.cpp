// SPDX-License-Identifier: MIT
#include "dev/lsp/features/compile_records.h"

#include "dev/analysis/analysis.h"
#include "dev/analysis/compile_watch.h"
#include "driver/driver.h"
#include "dev/running/processes.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <sys/mman.h>
#include <unistd.h>

// A record is a tag byte and its fields: numbers as LEB128, texts as their
// length then their bytes. Tables come before their first use, so a record
// names a file or a rule by its number. A zero byte ends the records.
namespace {

constexpr std::string_view magic = "ZRC1";

enum Tag : char {
  fileTag = 'F',       // text: a file's name, numbered in order
  ruleTag = 'R',       // file, line, pattern: a rule, numbered in order
  statementTag = 'S',  // file, line, depth, rule, text, count, captures
  writeTag = 'W',      // stream, text
  includeTag = 'I',    // file: the compile starts reading it
  errorTag = 'E',      // see RecordView::error
  tokenTag = 'T',      // line, start, length, kind, modifiers
  nameTag = 'N',       // text, procedure, line
  snippetTag = 'P',    // label, snippet, documentation, rule line
};

void putNumber(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(0x80 | (value & 0x7F));
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size());
  out.append(text);
}

void putTexts(std::string& out, const std::vector<std::string>& texts) {
  putNumber(out, texts.size());
  for (const std::string& text : texts)
    putText(out, text);
}

// Standard output, mapped: a record is in the file the moment it is copied,
// with no call to the system, and the tag goes last so a record cut by a
// kill reads as the end. Without a mapping, each record is written at once.
class RecordOut {
public:
  RecordOut() {
    if (::ftruncate(1, static_cast<off_t>(capacity_)) == 0) {
      void* at = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_SHARED, 1, 0);
      if (at != MAP_FAILED)
        base_ = static_cast<char*>(at);
    }
    add(magic);
  }

  void add(std::string_view record) {
    if (base_ == nullptr) {
      writeAll(1, record);
      return;
    }
    if (used_ + record.size() + 1 > capacity_)
      grow(used_ + record.size() + 1);
    if (base_ == nullptr) {
      writeAll(1, record);
      return;
    }
    std::memcpy(base_ + used_ + 1, record.data() + 1, record.size() - 1);
    std::atomic_signal_fence(std::memory_order_release);
    base_[used_] = record[0];
    used_ += record.size();
  }

  // The file keeps the records alone.
  void finish() {
    if (base_ == nullptr)
      return;
    ::munmap(base_, capacity_);
    base_ = nullptr;
    if (::ftruncate(1, static_cast<off_t>(used_)) == 0)
      ::lseek(1, static_cast<off_t>(used_), SEEK_SET);
  }

private:
  // Past the output limit, the file's growth ends the child (SIGXFSZ).
  void grow(std::size_t needed) {
    std::size_t capacity = capacity_;
    while (capacity < needed)
      capacity *= 2;
    void* at = MAP_FAILED;
    if (::ftruncate(1, static_cast<off_t>(capacity)) == 0)
      at = ::mremap(base_, capacity_, capacity, MREMAP_MAYMOVE);
    if (at == MAP_FAILED) {
      finish();
      return;
    }
    base_ = static_cast<char*>(at);
    capacity_ = capacity;
  }

  char* base_ = nullptr;
  std::size_t capacity_ = std::size_t{1} << 20;
  std::size_t used_ = 0;
};

class RecordView : public WatchView {
public:
  RecordOut out;

  // The tokens and names, then the end of the records.
  void close() {
    if (closed_)
      return;
    closed_ = true;
    const SourceTokens told = tokens_.take();
    for (const SourceToken& token : told.tokens) {
      record_.assign(1, tokenTag);
      putNumber(record_, token.line);
      putNumber(record_, token.start);
      putNumber(record_, token.length);
      putNumber(record_, static_cast<unsigned>(token.kind));
      putNumber(record_, token.modifiers);
      out.add(record_);
    }
    for (const DeclaredName& name : told.names) {
      record_.assign(1, nameTag);
      putText(record_, name.name);
      putNumber(record_, name.procedure ? 1 : 0);
      putNumber(record_, name.line);
      out.add(record_);
    }
    out.finish();
  }

private:
  SourceTokenRecorder tokens_;
  bool closed_ = false;

  void lineStarts(const CompileWatch& watch) override { tokens_.lineStarts(watch); }

  void statementStarts(const CompileWatch& watch, RunningStatement& statement,
                       RunningStatement* parent) override {
    tokens_.statementStarts(watch, statement, parent);
  }

  std::string record_;
  std::unordered_map<std::string, std::uint32_t> files_;
  std::unordered_map<const Rule*, std::uint32_t> rules_;
  // Most statements come from the file of the one before.
  std::string lastFile_;
  std::uint32_t lastFileNumber_ = UINT32_MAX;

  std::uint32_t fileNumber(std::string_view name) {
    if (lastFileNumber_ != UINT32_MAX && name == lastFile_)
      return lastFileNumber_;
    const auto [at, added] =
        files_.try_emplace(std::string(name), static_cast<std::uint32_t>(files_.size()));
    if (added) {
      std::string record(1, fileTag);
      putText(record, name);
      out.add(record);
    }
    lastFile_ = name;
    lastFileNumber_ = at->second;
    return at->second;
  }

  std::uint32_t ruleNumber(const RuleSet& rules, const Rule& rule) {
    const auto found = rules_.find(&rule);
    if (found != rules_.end())
      return found->second;
    const std::uint32_t definition = fileNumber(rules.name);
    record_.assign(1, ruleTag);
    putNumber(record_, definition);
    putNumber(record_, rule.line);
    putText(record_, rule.pattern);
    out.add(record_);
    const auto number = static_cast<std::uint32_t>(rules_.size());
    rules_.emplace(&rule, number);
    return number;
  }

  void sourceStarts(const CompileWatch& watch, std::string_view name) override {
    if (watch.sources().size() < 2)
      return;
    const std::uint32_t file = fileNumber(name);
    record_.assign(1, includeTag);
    putNumber(record_, file);
    out.add(record_);
  }

  void statementMatched(const CompileWatch& watch, RunningStatement& statement,
                        const CaptureList& captures) override {
    tokens_.statementMatched(watch, statement, captures);
    const std::uint32_t source = fileNumber(statement.source);
    const std::uint32_t rule = ruleNumber(*statement.rules, *statement.rule);
    record_.assign(1, statementTag);
    putNumber(record_, source);
    putNumber(record_, statement.line);
    putNumber(record_, statement.depth);
    putNumber(record_, rule);
    putText(record_, statement.text);
    putNumber(record_, captures.size() > 0 ? captures.size() - 1 : 0);
    for (std::size_t i = 1; i < captures.size(); ++i)
      putText(record_, captures[i].value.view());
    out.add(record_);
  }

  void lineWritten(const CompileWatch&, std::string_view stream, std::string_view text) override {
    record_.assign(1, writeTag);
    record_ += static_cast<char>(stream == "code"   ? WriteStream::code
                                 : stream == "data" ? WriteStream::data
                                                    : WriteStream::none);
    putText(record_, text);
    out.add(record_);
  }

  // runtime, number, source, line, statement, message, chain, notes, name,
  // count, then per closest rule: definition, line, pattern, stopped at.
  void error(const CompileWatch& watch, const WatchedError& error) override {
    tokens_.error(watch, error);
    record_.assign(1, errorTag);
    record_ += error.runtime ? '\1' : '\0';
    putNumber(record_, static_cast<std::uint32_t>(error.number));
    std::vector<std::string> chain;
    std::vector<std::string> notes;
    std::vector<std::pair<const Rule*, std::size_t>> closest;
    if (error.runtime) {
      // As trace's run-time error was read: the place is the last statement's.
      putText(record_, "");
      putNumber(record_, 0);
      putText(record_, "");
      putText(record_, runtimeErrorReport(error.operation, error.name, error.number));
    } else {
      putText(record_, error.place.first);
      putNumber(record_, error.place.second);
      putText(record_, error.failed != nullptr ? error.failed->text : "");
      putText(record_, error.message != nullptr ? *error.message
                                                : "error " + std::to_string(error.number));
      const std::vector<RunningStatement>& running = watch.running();
      for (std::size_t i = running.size() - (error.failed != nullptr ? 1 : 0); i-- > 0;)
        chain.push_back(running[i].text);
      if (error.number == 5 && error.failed != nullptr) {
        notes = generatedStatementNotes(running);
        closest = closestRules(*error.failed);
      }
    }
    putTexts(record_, chain);
    putTexts(record_, notes);
    putText(record_, !error.runtime && error.number == 7 && watch.missingName()
                         ? std::string_view(*watch.missingName())
                         : std::string_view());
    putNumber(record_, closest.size());
    for (const auto& [rule, stoppedAt] : closest) {
      putText(record_, error.failed->rules->name);
      putNumber(record_, rule->line);
      putText(record_, rule->pattern);
      putNumber(record_, stoppedAt);
    }
    out.add(record_);
  }

  void ends(const CompileWatch& watch, int code) override {
    tokens_.ends(watch, code);
    close();
  }
};

void compileRecorded(void* name) {
  beginDiscardedRun();
  RecordView view;
  {
    CompileWatch watch(view, *static_cast<const std::string*>(name));
    compileSource(*static_cast<const std::string*>(name));
  }
  view.close();
}

// ---- reading ----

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

TracedError readError(RecordReader& in) {
  TracedError error;
  error.runtime = in.tag() != '\0';
  error.number = static_cast<int>(in.small());
  error.source = in.text();
  error.line = in.small();
  error.statement = in.text();
  error.message = in.text();
  error.chain = in.texts();
  error.notes = in.texts();
  error.missingName = in.text();
  for (std::uint64_t count = in.number(); in.ok() && count > 0; --count) {
    TracedError::Closest rule;
    rule.definition = in.text();
    rule.ruleLine = in.small();
    rule.pattern = in.text();
    rule.stoppedAt = in.small();
    error.closest.push_back(std::move(rule));
  }
  return error;
}

// Reads one record into `records`; false at a cut or unknown one.
bool readRecord(RecordReader& in, CompileRecords& records) {
  const char tag = in.tag();
  if (tag == fileTag) {
    const std::string_view name = in.text();
    if (in.ok())
      records.files.push_back(name);
  } else if (tag == ruleTag) {
    TracedRule rule;
    rule.definition = in.small();
    rule.line = in.small();
    rule.pattern = in.text();
    if (in.ok())
      records.rules.push_back(rule);
  } else if (tag == statementTag) {
    TracedStatement statement;
    statement.source = in.small();
    statement.line = in.small();
    statement.depth = in.small();
    statement.rule = in.small();
    statement.text = in.text();
    statement.firstCapture = static_cast<std::uint32_t>(records.captures.size());
    statement.firstWrite = static_cast<std::uint32_t>(records.writes.size());
    for (std::uint64_t count = in.number(); in.ok() && count > 0; --count)
      records.captures.push_back(in.text());
    if (!in.ok() || statement.rule >= records.rules.size())
      return false;
    statement.captureCount =
        static_cast<std::uint32_t>(records.captures.size()) - statement.firstCapture;
    records.statements.push_back(statement);
  } else if (tag == writeTag) {
    const auto stream = static_cast<WriteStream>(std::min<unsigned char>(
        static_cast<unsigned char>(in.tag()), static_cast<unsigned char>(WriteStream::none)));
    const std::string_view text = in.text();
    if (in.ok() && !records.statements.empty()) {
      records.writes.push_back({stream, text});
      ++records.statements.back().writeCount;
    }
  } else if (tag == includeTag) {
    const std::uint32_t file = in.small();
    if (in.ok()) {
      records.included.push_back(file);
      // The records do not say when a generated statement ends, so the
      // include goes to the source's statement, where go to definition asks.
      for (auto at = records.statements.rbegin(); at != records.statements.rend(); ++at)
        if (at->depth == 0) {
          if (!at->included)
            at->included = file;
          break;
        }
    }
  } else if (tag == tokenTag) {
    SourceToken token;
    token.line = in.small();
    token.start = in.small();
    token.length = in.small();
    const std::uint32_t kind = in.small();
    token.modifiers = static_cast<std::uint8_t>(in.small());
    if (!in.ok() || kind >= tokenKindCount)
      return false;
    token.kind = static_cast<TokenKind>(kind);
    records.tokens.push_back(token);
  } else if (tag == nameTag) {
    DeclaredName name;
    name.name = in.text();
    name.procedure = in.small() != 0;
    name.line = in.small();
    if (in.ok())
      records.names.push_back(std::move(name));
  } else if (tag == errorTag) {
    TracedError error = readError(in);
    if (in.ok())
      records.error = std::move(error);
  } else {
    return false;
  }
  return in.ok();
}

}  // namespace

int recordCompile(const std::string& name) {
  reportAllocationFailures();
  runOnLargeStack(compileRecorded, const_cast<std::string*>(&name), runStackSize);
  return 0;
}

int recordSnippets(const std::string& name) {
  std::vector<std::string> lines;
  TextFile file;
  openTextFile(file, name);
  for (std::string line; readLine(file, line);)
    lines.push_back(line);
  closeTextFile(file);
  const std::unique_ptr<RuleSet> rules = loadDefinition(name);
  std::string records(magic);
  for (const StatementSnippet& snippet : statementSnippets(*rules, lines)) {
    records += snippetTag;
    putText(records, snippet.label);
    putText(records, snippet.snippet);
    putText(records, snippet.documentation);
    putNumber(records, snippet.ruleLine);
  }
  writeAll(1, records);
  return 0;
}

std::vector<StatementSnippet> readSnippetRecords(std::string_view bytes) {
  std::vector<StatementSnippet> snippets;
  if (!bytes.starts_with(magic))
    return snippets;
  RecordReader in(bytes.substr(magic.size()));
  while (!in.atEnd() && in.tag() == snippetTag) {
    StatementSnippet snippet;
    snippet.label = in.text();
    snippet.snippet = in.text();
    snippet.documentation = in.text();
    snippet.ruleLine = in.small();
    if (!in.ok())
      break;
    snippets.push_back(std::move(snippet));
  }
  return snippets;
}

std::string_view streamName(WriteStream stream) {
  return stream == WriteStream::code ? "code" : stream == WriteStream::data ? "data" : "none";
}

CompileRecords readCompileRecords(std::string bytes) {
  CompileRecords records;
  if (!std::string_view(bytes).starts_with(magic))
    bytes.clear();
  records.bytes = std::make_shared<const std::string>(std::move(bytes));
  // Room for as many as the bytes could hold at the smallest (a statement is
  // at least 9 bytes, a write or a capture 3, a token 6), up to a million
  // each: reserved, not touched, so the vectors of a usual program are never
  // copied as they grow.
  const std::size_t size = records.bytes->size();
  constexpr std::size_t most = std::size_t{1} << 20;
  records.statements.reserve(std::min(size / 9, most));
  records.writes.reserve(std::min(size / 3, most));
  records.captures.reserve(std::min(size / 3, most));
  records.tokens.reserve(std::min(size / 6, most));
  RecordReader in(std::string_view(*records.bytes).substr(size == 0 ? 0 : magic.size()));
  while (!in.atEnd() && readRecord(in, records)) {
  }
  return records;
}
