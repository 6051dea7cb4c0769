// SPDX-License-Identifier: MIT
#include "dev/lsp/features/compile_records.h"
#include "dev/lsp/features/record_format.h"

#include <algorithm>

using namespace record_format;

namespace {

// Decodes the compact records of a compile, and those of completion snippets, into typed values.
// readCompileRecords walks the bytes and readRecord picks a reader by tag; each reader takes its
// fields in the order they were written, so a change of order must be made on both sides. The
// first cut or unknown record ends the walk, and what was read before it stays. Files, rules,
// statements, captures and writes hold views into the shared bytes, and statements refer to their
// rule, captures and writes by index.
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
  // The count comes from the data, so the loop also stops at the first failed read; a cut record
  // cannot make it run on.
  for (std::uint64_t count = in.number(); in.ok() && count > 0; --count) {
    TracedError::Closest rule;
    rule.definition = in.text();
    rule.ruleLine = in.small();
    rule.pattern = in.text();
    rule.stoppedAt = in.small();
    error.closest.push_back(std::move(rule));
  }
  // mainLine is not part of the record and is still 0 here.
  return error;
}

bool readStatement(RecordReader& in, CompileRecords& records) {
  TracedStatement statement;
  statement.source = in.small();
  statement.line = in.small();
  statement.depth = in.small();
  statement.rule = in.small();
  statement.text = in.text();
  // Both starts are noted before anything is added. Captures follow at once; write records come
  // later and raise writeCount of the last statement, which keeps each statement's entries side by
  // side.
  statement.firstCapture = static_cast<std::uint32_t>(records.captures.size());
  statement.firstWrite = static_cast<std::uint32_t>(records.writes.size());
  for (std::uint64_t count = in.number(); in.ok() && count > 0; --count)
    records.captures.push_back(in.text());
  // The rule's record must come before the statements that use it. Refusing an unknown index here
  // lets later code index the rules directly.
  if (!in.ok() || statement.rule >= records.rules.size())
    return false;
  // With 5 captures stored before and 2 read now, firstCapture is 5 and the count 2.
  statement.captureCount =
      static_cast<std::uint32_t>(records.captures.size()) - statement.firstCapture;
  records.statements.push_back(statement);
  return true;
}

void readWrite(RecordReader& in, CompileRecords& records) {
  // A byte beyond the known streams becomes none, so the cast cannot give a value outside the
  // enum.
  const auto stream = static_cast<WriteStream>(std::min<unsigned char>(
      static_cast<unsigned char>(in.tag()), static_cast<unsigned char>(WriteStream::none)));
  const std::string_view text = in.text();
  // A write that comes before any statement has no owner and is dropped, but the walk goes on.
  if (in.ok() && !records.statements.empty()) {
    records.writes.push_back({stream, text});
    ++records.statements.back().writeCount;
  }
}

void readInclude(RecordReader& in, CompileRecords& records) {
  const std::uint32_t file = in.small();
  if (!in.ok())
    return;
  // Recorded even when no statement is found below to carry it, so this list is the complete one.
  records.included.push_back(file);
  // The records do not say when a generated statement ends, so the include
  // goes to the source's statement, where go to definition asks.
  for (auto at = records.statements.rbegin(); at != records.statements.rend(); ++at)
    if (at->depth == 0) {
      // The first include of a statement wins; later ones stay in the records' own list.
      if (!at->included)
        at->included = file;
      return;
    }
}

bool readToken(RecordReader& in, CompileRecords& records) {
  SourceToken token;
  token.line = in.small();
  token.start = in.small();
  token.length = in.small();
  const std::uint32_t kind = in.small();
  token.modifiers = static_cast<std::uint8_t>(in.small());
  // The kind is tested as a number before it is cast, so no token gets a kind outside the enum.
  if (!in.ok() || kind >= tokenKindCount)
    return false;
  token.kind = static_cast<TokenKind>(kind);
  records.tokens.push_back(token);
  return true;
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
    return readStatement(in, records);
  } else if (tag == writeTag) {
    readWrite(in, records);
  } else if (tag == includeTag) {
    readInclude(in, records);
  } else if (tag == tokenTag) {
    return readToken(in, records);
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
    // Records are told apart by their tag alone, so there is no length by which to step over an
    // unknown one.
    return false;
  }
  return in.ok();
}

}  // namespace

std::vector<StatementSnippet> readSnippetRecords(std::string_view bytes) {
  std::vector<StatementSnippet> snippets;
  if (!bytes.starts_with(magic))
    return snippets;
  RecordReader in(bytes.substr(magic.size()));
  // The test itself takes the tag, so the fields follow directly; another tag ends the list.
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
  // The string moves to its shared place before any view is taken. Copies of the records share it,
  // so their views stay valid as long as one copy lives.
  records.bytes = std::make_shared<const std::string>(std::move(bytes));
  // Room for as many as the bytes could hold at the smallest (a statement is
  // at least 9 bytes, a write or a capture 3, a token 6), up to a million
  // each: reserved, not touched, so the vectors of a usual program are never
  // copied as they grow.
  const std::size_t size = records.bytes->size();
  // This is 1048576 entries. Below it the size decides: 9000 bytes reserve room for 1000
  // statements and 1500 tokens.
  constexpr std::size_t most = std::size_t{1} << 20;
  records.statements.reserve(std::min(size / 9, most));
  records.writes.reserve(std::min(size / 3, most));
  records.captures.reserve(std::min(size / 3, most));
  records.tokens.reserve(std::min(size / 6, most));
  // Bytes without the magic were cleared above; skipping its length in an empty view would throw,
  // hence the 0.
  RecordReader in(std::string_view(*records.bytes).substr(size == 0 ? 0 : magic.size()));
  while (!in.atEnd() && readRecord(in, records)) {
  }
  return records;
}
