// SPDX-License-Identifier: MIT
// The child's side of the records: a view of the compile watch that writes
// each event as it comes, and the statements a definition offers.
#include "dev/lsp/features/compile_records.h"
#include "dev/lsp/features/record_format.h"

#include "dev/analysis/compile_watch.h"
#include "dev/analysis/trace.h"
#include "dev/running/processes.h"
#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/platform.h"

#include <atomic>
#include <cstring>
#include <unordered_map>
#include <sys/mman.h>
#include <unistd.h>

using namespace record_format;

namespace {

// Standard output, mapped: a record is in the file the moment it is copied,
// with no call to the system, and the tag goes last so a record cut by a
// kill reads as the end. Without a mapping, each record is written at once.
class RecordOut {
public:
  RecordOut() {
    // Sets the file to 1 MiB, which reads as zeros until records fill it. Where output cannot be
    // resized, as with a pipe, base_ stays null and add writes directly.
    if (::ftruncate(1, static_cast<off_t>(capacity_)) == 0) {
      void* at = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_SHARED, 1, 0);
      if (at != MAP_FAILED)
        base_ = static_cast<char*>(at);
    }
    add(magic);
  }

  // A record must hold at least its tag: with an empty one, size() - 1 would wrap round.
  void add(std::string_view record) {
    if (base_ == nullptr) {
      writeAll(1, record);
      return;
    }
    // The extra byte keeps a zero after the last record, which is what ends the records for the
    // reader.
    if (used_ + record.size() + 1 > capacity_)
      grow(used_ + record.size() + 1);
    // A failed grow has dropped the mapping and left the file offset after the last record, so
    // this write continues from there.
    if (base_ == nullptr) {
      writeAll(1, record);
      return;
    }
    std::memcpy(base_ + used_ + 1, record.data() + 1, record.size() - 1);
    // Keeps the compiler from moving the tag's store ahead of the copy. It costs no instruction.
    std::atomic_signal_fence(std::memory_order_release);
    base_[used_] = record[0];
    used_ += record.size();
  }

  // The file keeps the records alone.
  void finish() {
    // Without a mapping there is no tail to cut, and a second call does nothing.
    if (base_ == nullptr)
      return;
    ::munmap(base_, capacity_);
    base_ = nullptr;
    // Cuts the unused zeros. Storing through the mapping never moved the file offset, so it is set
    // to the end of the records for later plain writes.
    if (::ftruncate(1, static_cast<off_t>(used_)) == 0)
      ::lseek(1, static_cast<off_t>(used_), SEEK_SET);
  }

private:
  // Past the output limit, the file's growth ends the child (SIGXFSZ).
  void grow(std::size_t needed) {
    // Doubling keeps the number of remaps small: a need of 3,000,000 bytes takes 1,048,576 to
    // 4,194,304.
    std::size_t capacity = capacity_;
    while (capacity < needed)
      capacity *= 2;
    void* at = MAP_FAILED;
    // The file must grow before the mapping does, since touching a mapped page past the file's end
    // raises SIGBUS. The mapping may move, so no pointer into it may be kept over a call of add.
    if (::ftruncate(1, static_cast<off_t>(capacity)) == 0)
      at = ::mremap(base_, capacity_, capacity, MREMAP_MAYMOVE);
    // capacity_ still has the old size here, the one finish must unmap.
    if (at == MAP_FAILED) {
      finish();
      return;
    }
    base_ = static_cast<char*>(at);
    capacity_ = capacity;
  }

  char* base_ = nullptr;
  std::size_t capacity_ = std::size_t{1} << 20;
  // Bytes written through the mapping, the magic included; also the place of the next record's
  // tag.
  std::size_t used_ = 0;
};

// Turns the watch's events into records. Files and rules get their number at first use, and the
// record that defines one goes out before the record that names it. Tokens and names are gathered
// on the way by the recorder, which therefore has to see its events too, and are written only by
// close.
class RecordView : public WatchView {
public:
  RecordOut out;

  // The tokens and names, then the end of the records.
  void close() {
    // Both ends and compileRecorded call this; the first call writes and the second finds nothing
    // to do.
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

  // One buffer for nearly all records, reused to save allocations. ruleNumber overwrites it, so a
  // caller must have its file and rule numbers before it starts its own record.
  std::string record_;
  std::unordered_map<std::string, std::uint32_t> files_;
  // Rules are known by address, so a rule must stay where it is for as long as the view is in use.
  std::unordered_map<const Rule*, std::uint32_t> rules_;
  // Most statements come from the file of the one before.
  std::string lastFile_;
  // UINT32_MAX means that no file has been numbered yet.
  std::uint32_t lastFileNumber_ = UINT32_MAX;

  std::uint32_t fileNumber(std::string_view name) {
    if (lastFileNumber_ != UINT32_MAX && name == lastFile_)
      return lastFileNumber_;
    // The number is the table's size before the insertion: the first name gets 0, the next 1. The
    // reader counts file records the same way, so one is written only for a new name.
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

  std::uint32_t ruleNumber(const DefinitionView& rules, const Rule& rule) {
    const auto found = rules_.find(&rule);
    if (found != rules_.end())
      return found->second;
    // Comes before the record is begun, since it may have to write the definition's file record
    // first.
    const std::uint32_t definition = fileNumber(rules.name());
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
    // The main source is not an include and gets no record.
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
    const std::uint32_t rule = ruleNumber(statement.rules, *statement.rule);
    record_.assign(1, statementTag);
    putNumber(record_, source);
    putNumber(record_, statement.line);
    putNumber(record_, statement.depth);
    putNumber(record_, rule);
    putText(record_, statement.text);
    // The entry at index 0 is left out: three entries give a count of 2 and the texts of 1 and 2.
    // The test for an empty list keeps the subtraction from wrapping.
    putNumber(record_, captures.size() > 0 ? captures.size() - 1 : 0);
    for (std::size_t i = 1; i < captures.size(); ++i)
      putText(record_, captures[i].value.view());
    out.add(record_);
  }

  void lineWritten(const CompileWatch&, std::string_view stream, std::string_view text) override {
    record_.assign(1, writeTag);
    // The stream is a single byte; a name other than "code" and "data" is sent as none.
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
    // A zero byte is harmless here, as it ends the records only where a tag is expected.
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
      // Goes from the innermost statement outwards. A failed statement is the last one running and
      // has its own field, so it is skipped: with three running, the chain holds index 1, then 0.
      // This needs running to be non-empty whenever failed is set.
      for (std::size_t i = running.size() - (error.failed != nullptr ? 1 : 0); i-- > 0;)
        chain.push_back(running[i].text);
      if (error.number == 5 && error.failed != nullptr) {
        notes = generatedStatementNotes(running);
        closest = closestRules(*error.failed);
      }
    }
    putTexts(record_, chain);
    putTexts(record_, notes);
    // An empty text keeps the field in its place when no name is missing.
    putText(record_, !error.runtime && error.number == 7 && watch.missingName()
                         ? std::string_view(*watch.missingName())
                         : std::string_view());
    putNumber(record_, closest.size());
    for (const auto& [rule, stoppedAt] : closest) {
      // Safe to read without a test, because closest is filled only when there is a failed
      // statement.
      putText(record_, error.failed->rules.name());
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
  // Made outside the block so that it outlives the watch that calls it.
  RecordView view;
  {
    CompileWatch watch(view, *static_cast<const std::string*>(name));
    compileSource(*static_cast<const std::string*>(name));
  }
  // Closes the records even if the watch never reported an end.
  view.close();
}

}  // namespace

int recordCompile(const std::string& name) {
  reportAllocationFailures();
  // The cast only fits the pointer to the void* parameter; compileRecorded reads the name as const
  // again. The result is 0 whatever the compile met, as its errors travel in the records.
  runOnLargeStack(compileRecorded, const_cast<std::string*>(&name), runStackSize);
  return 0;
}

int recordSnippets(const std::string& name) {
  std::vector<std::string> lines;
  TextFile file;
  // The definition is read twice: here for its lines as written, then by the loader for its rules.
  // The snippets need both.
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
  // Everything goes out in one write with no zero byte after it; the reader also takes the end of
  // the bytes as the end of the records.
  writeAll(1, records);
  return 0;
}

