// SPDX-License-Identifier: MIT
#pragma once
// The records the whole compiler shares, the name index over its lists, the
// numbers written as text, and the one record of shared state.

#include "platform/platform.h"
#include "state/body_form.h"
#include "state/bytes.h"

#include <array>
#include <cstring>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One piece of an emit line's text, prepared when the definition is loaded.
struct EmitPiece {
  enum class Kind : std::uint8_t { text, registerName, captureValue, captureSize };
  Kind kind = Kind::text;      // what the piece stands for
  std::uint16_t capture = 0;   // the capture number of captureValue and captureSize
  std::string text;            // the literal text of a text piece
};

// A body line with its form told and what it needs worked out once.
struct PreparedLine {
  BodyForm form = BodyForm::blank;
  bool operandRead = false;        // "&gt %N" with its "%", whose N is read once
  std::uint16_t capture = 0;       // N of "&gt %N"
  std::vector<EmitPiece> pieces;   // the pieces of an emit line's or "!E" line's substitution
};

// What a pattern position holds for the matcher: whether a capture opens
// there (a "(" followed by "%") and how.
struct CaptureOpening {
  bool word = false;          // "(%s...)": the value also ends at a blank
  std::uint16_t after = 0;    // the pattern position after the capture's ")"; 0: no capture opens here
  int delimiter = 0;          // the pattern character there, or -1 at the end
};

// A pattern with its captures worked out once, so that matching it reads
// each of its characters only once.
struct PreparedPattern {
  std::vector<CaptureOpening> openingAt;  // per pattern position
};

// One rule of a definition: its pattern line and the body lines under it, as
// read, and what the loader works out from them once.
struct Rule {
  std::string pattern;            // the whole pattern line; its first character is the marker
  std::vector<std::string> body;  // body lines in file order, exactly as read
  std::uint32_t line = 0;         // the pattern line's number in its file; body line i is line + 1 + i
  PreparedPattern preparedPattern;        // where the pattern's captures open
  std::vector<PreparedLine> preparedBody; // one per body line, in the same order
  // Literal runs a statement the rule matches holds, in order; the first is
  // left out where the rule index already checks it.
  std::vector<std::string> requiredRuns;
};

// One node of the tree of literal pattern prefixes: the path from the root
// spells a prefix, and the node lists the rules whose prefix it is. The tree
// of literal runs (RuleSet::runTree) is made of the same nodes.
struct PrefixNode {
  std::vector<std::pair<char, std::uint32_t>> children;  // next character and its node
  std::vector<std::uint32_t> rules;                      // rules with exactly this prefix, in file order
  // The rules of this node and of the nodes above it, in file order, where a
  // node above has rules too; empty where none has, or where the lists ran
  // out of room (a statement then merges the nodes' own lists).
  std::vector<std::uint32_t> path;
};

// The rules of one definition file, in file order, with an index that finds
// the rules a statement can match without trying every rule from the first.
// A statement tries, in file order, the rules of the nodes its start reaches
// and the rules without a literal start; the lists are merged as it is
// matched, so that no rule is listed more than once.
struct RuleSet {
  std::string name;                           // the definition file's name as it was opened
  std::vector<Rule> rules;                    // file order; the first match wins
  std::vector<std::string> header;            // header lines, until the loader's caller takes them
  std::vector<PrefixNode> prefixes = std::vector<PrefixNode>(1);  // node 0 is the root, the empty prefix
  std::vector<std::uint32_t> anyStart;        // rules that may match whatever the statement starts with
  // With many rules in anyStart, those with a literal run are found by the
  // run instead: a tree of their longest runs, which a statement walks from
  // each of its positions. anyStartAlways keeps the rest, which have none.
  // Both empty with few rules in anyStart.
  std::vector<PrefixNode> runTree;
  std::vector<std::uint32_t> anyStartAlways;
};

// The text of a capture: a stretch of the text it was matched in, which
// outlives every use of the capture (the source line, a generated statement),
// or text of its own once a directive derives or rewrites it. Matching a
// statement thus copies none of its characters.
class CaptureText {
public:
  CaptureText() = default;
  CaptureText(std::string text) : own_(std::move(text)) {}
  CaptureText(const char* text) : own_(text) {}
  CaptureText& operator=(std::string text) {
    own_ = std::move(text);
    borrowed_ = false;
    return *this;
  }

  // Takes the text as it stands where it is, without a copy.
  void refer(std::string_view text) {
    view_ = text;
    borrowed_ = true;
  }
  std::string_view view() const { return borrowed_ ? view_ : std::string_view(own_); }
  // Empty again, keeping the storage of its own text.
  void clear() {
    own_.clear();
    borrowed_ = false;
  }
  operator std::string_view() const { return view(); }
  friend bool operator==(const CaptureText& one, std::string_view other) {
    return one.view() == other;
  }

private:
  std::string own_;
  std::string_view view_;
  bool borrowed_ = false;
};

// One captured piece of a statement.
struct Capture {
  std::string name;   // type name of a derived label capture; empty for the matcher's
  CaptureText value;  // the captured characters
};

// Capture N of a statement is element N; element 0 is the head and no capture.
// A list of captures as a vector has them, whose elements outlive a shrink:
// each statement overwrites the captures of the one before in place, so a
// capture's strings are made once and not for every statement.
class CaptureList {
public:
  CaptureList() = default;
  explicit CaptureList(std::size_t count) : items_(count), used_(count) {}
  CaptureList(std::initializer_list<Capture> captures) : items_(captures), used_(captures.size()) {}

  std::size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }
  Capture& operator[](std::size_t i) { return items_[i]; }
  const Capture& operator[](std::size_t i) const { return items_[i]; }
  Capture* begin() { return items_.data(); }
  Capture* end() { return items_.data() + used_; }
  const Capture* begin() const { return items_.data(); }
  const Capture* end() const { return items_.data() + used_; }
  Capture& back() { return items_[used_ - 1]; }
  const Capture& back() const { return items_[used_ - 1]; }

  // A new empty capture at the end.
  Capture& emplace_back() {
    if (used_ == items_.size()) {
      items_.emplace_back();
    } else {
      Capture& kept = items_[used_];
      kept.name.clear();
      kept.value.clear();
    }
    return items_[used_++];
  }
  void push_back(Capture capture) { emplace_back() = std::move(capture); }
  void resize(std::size_t count) {
    if (count <= used_)
      used_ = count;
    while (used_ < count)
      emplace_back();
  }
  void clear() { used_ = 0; }

private:
  std::vector<Capture> items_;  // used_ captures, then the kept storage of earlier ones
  std::size_t used_ = 0;
};

// One declared name: a variable, a procedure or a string-constant label.
struct Variable {
  std::string name;               // as declared, compared exactly
  std::string type;               // type name, resolved only when a size is needed
  std::vector<Variable> params;   // a procedure's parameters, set by its frame directive
};

// One declared type alias.
struct TypeAlias {
  std::string base;  // the type the alias stands for
  std::string name;  // the alias
};

// A loaded definition, found by the extension of the sources that use it.
struct DefinitionSlot {
  std::string extension;           // with its dot; empty in an unused slot
  std::unique_ptr<RuleSet> rules;  // the loaded rules; absent in an unused slot
};

// ---- name_index.cpp ----

std::uint32_t nameHash(std::string_view name);

// Finds the first record of a name in a list that only grows, by open
// addressing over a power-of-two table of small slots. The index keeps its
// own copy of the names, one after the other, so that a look-up reads the
// table and that copy, both small, and not the records themselves, which
// with many names are far apart in memory.
struct NameIndex {
  struct Slot {
    std::uint32_t hash = 0;     // the name's hash, compared before the name
    std::uint32_t record = 0;   // the record's position in its list, plus 1; 0 free
    std::uint32_t name = 0;     // where the name starts in `names`
    std::uint16_t length = 0;   // the name's length
    std::uint8_t value = 0;     // a small number the owner keeps with the record (0 for none)
  };
  std::vector<Slot> slots;      // the table; its size is 0 or a power of two
  std::string names;            // the names of the slots, one after the other
  std::size_t used = 0;         // slots holding a record

  static constexpr std::size_t absent = static_cast<std::size_t>(-1);

  // The slot of the first record with this name, or nullptr.
  const Slot* findSlot(std::string_view name) const {
    if (slots.empty())
      return nullptr;
    const std::uint32_t hash = nameHash(name);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (slot.record == 0)
        return nullptr;
      if (slot.hash == hash && slot.length == name.size() &&
          sameCharacters(names.data() + slot.name, name.data(), name.size()))
        return &slot;
    }
  }

  // The position of the first record with this name, or absent.
  std::size_t find(std::string_view name) const {
    const Slot* slot = findSlot(name);
    return slot == nullptr ? absent : slot->record - 1;
  }

  // Remembers the record at `position`, the last of its list, and its value,
  // unless an earlier record has its name. Names are line texts, so shorter
  // than 256 characters.
  void insertFirst(std::string_view name, std::size_t position, std::uint8_t value = 0);

  // Doubles the table; the names in it are distinct, so only hashes are needed.
  void grow();
};

// ---- text_numbers.cpp ----

// Decimal, "$" hexadecimal or "%" binary digits to the low 16 bits; none
// for anything else (a stray character, a digit outside its base, nothing
// after the blanks and the base mark, or more than 32 bits), which
// textToNumber reads as 0.
std::optional<std::uint16_t> numberFromText(std::string_view text);
std::uint16_t textToNumber(std::string_view text);
std::string numberToText(std::int16_t number);

// ---- compiler_state.cpp ----

// What a companion tool is told as a run goes on, so that it can show what
// the run does; zarvo itself has none, and each place that tells costs it a
// test of a null pointer. Every member is optional: a null one is not told.
struct RunObserver {
  // A source file was opened, the main one or an include.
  void (*sourceStarts)(std::string_view name) = nullptr;
  void (*sourceEnds)() = nullptr;  // its last line has run
  // sourceName, lineNumber and sourceLine hold the line about to run.
  void (*lineStarts)() = nullptr;
  // Before matching.
  void (*statementStarts)(std::string_view statement, const RuleSet& rules) = nullptr;
  // Before its body.
  void (*statementMatched)(const Rule& rule, const CaptureList& captures) = nullptr;
  void (*statementEnds)() = nullptr;
  // A line run from its text.
  void (*bodyLineStarts)(const Rule& rule, std::size_t index) = nullptr;
  // An emit line under a marker with no stream.
  void (*lineDiscarded)(std::string_view text) = nullptr;
  void (*nameMissing)(std::string_view name) = nullptr;  // error 7 follows for this name
  // The run ends with this compile error; `message` is its catalog text, or
  // null without a catalog. The report is the observer's, the exit code
  // zarvo's. Null: zarvo's own report.
  void (*compileError)(int number, const std::string* message) = nullptr;
};

constexpr std::size_t labelStackSize = 34;
constexpr std::size_t definitionSlotCount = 4;
// Rule bodies a run may start for each source line it reads, and once more
// for the run itself: a body that runs two statements that each take it
// again doubles the work per level, which the depth limit alone lets grow
// past any disk. Real languages run a handful of bodies per line.
constexpr std::uint64_t bodiesPerSourceLine = 100000;

struct CompilerState {
  std::uint16_t stackSize = 0;     // operand of the output's "resb" line
  std::uint16_t verboseMode = 0;   // 0 none, 1 definition trace, 2 source comment lines
  TextFile codeFile;               // the code stream, code.$$$
  TextFile dataFile;               // the data stream, data.$$$
  TextFile outputFile;             // the assembled output, or standard output
  std::string outputName;          // argument 2 whole; empty means standard output
  std::string temporaryFolder;     // where code.$$$ and data.$$$ are made; empty: the current folder
  std::vector<std::string> headerList;     // header lines of the first definition loaded
  std::deque<Variable> variableList = std::deque<Variable>(1);  // declared names; element 0 is the empty head
  NameIndex variableIndex;         // first declaration of each name in variableList
  std::deque<TypeAlias> typeList = std::deque<TypeAlias>(1);  // declared aliases; element 0 is the empty head
  NameIndex typeIndex;             // first alias of each name in typeList
  std::string sourceName;          // name of the source file of the current line, as given
  // Text of the current source line: a view into its file's read buffer
  // while the file is read, and into lastLine once the file is done.
  std::string_view sourceLine;
  std::string lastLine;            // the last line of the source file compiled last
  std::uint32_t sourceStarts = 0;  // source files opened so far; tells when sourceName is stale
  std::uint16_t lineNumber = 0;    // number of the current line within sourceName, from 1
  std::uint64_t fullLineNumber = 0;  // the same, not wrapped at 65536 (zarvo-dev shows it)
  std::uint16_t stringCounter = 0; // number of the next string-constant label
  std::uint16_t labelCounter = 0;  // number of the next generated label; 0 is never handed out
  const RuleSet* currentRules = nullptr;  // rules of the source file being read
  char ruleMarker = 0;             // marker of the running rule: '!' code, '@' data
  std::int16_t conditionState = 0; // 0 no condition, 1 holds, -1 does not hold
  std::string_view registerA = "ax";  // what "%0" inserts: "ax" or "bx"
  std::array<std::uint16_t, labelStackSize> labelStack{};  // open labels; ends at the first 0
  std::array<DefinitionSlot, definitionSlotCount> definitionTable;  // loaded definitions
  std::uint16_t compileDepth = 0;  // source files being compiled, the main file included
  std::uint16_t bodyDepth = 0;     // rule bodies running inside one another
  std::uint64_t bodiesLeft = bodiesPerSourceLine;     // rule bodies the run may still start
  std::uint64_t bodiesPerLine = bodiesPerSourceLine;  // added to bodiesLeft per source line read
  const RunObserver* observer = nullptr;  // told what the run does; none in zarvo
};

extern CompilerState state;

// Cuts a text to the longest line text.
std::string cutToLine(std::string_view text);
