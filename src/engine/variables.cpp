// SPDX-License-Identifier: MIT
#include "engine/engine.h"

#include "diagnostics/diagnostics.h"

namespace {

struct Operands {
  std::string name;  // the declared name
  std::string type;  // the type word, underscore spelling resolved
};

// Asked for every size; the lengths tell the four names apart first.
std::uint8_t builtinSize(std::string_view name) {
  if (name.size() == 4)
    return name == "byte" ? 1 : name == "word" ? 2 : 0;
  if (name.size() == 5 && name.substr(1) == "word")
    return name[0] == 'd' ? 4 : name[0] == 'q' ? 8 : 0;
  return 0;
}

std::size_t skipIdentifier(const std::string& text, std::size_t position) {
  while (position < text.size() && isIdentChar(text[position]))
    ++position;
  return position;
}

// "a NAME TYPE" and "d NAME TYPE": the name must be ended by a blank, the type
// word by a blank or the end. "_word" and its kind, when last, mean the built-in type.
Operands readOperands(const std::string& text) {
  std::size_t nameEnd = skipIdentifier(text, 2);
  if (nameEnd >= text.size() || text[nameEnd] != ' ')
    reportError(CompileError::malformedOperand);
  std::size_t typeStart = nameEnd + 1;
  std::size_t typeEnd = skipIdentifier(text, typeStart);
  if (typeEnd < text.size() && text[typeEnd] != ' ')
    reportError(CompileError::malformedOperand);
  Operands operands{text.substr(2, nameEnd - 2), text.substr(typeStart, typeEnd - typeStart)};
  std::string_view rest = std::string_view(text).substr(typeStart);
  if (rest == "_byte" || rest == "_word" || rest == "_dword" || rest == "_qword")
    operands.type.erase(0, 1);
  return operands;
}

// Error 7 for a name that is empty or names no variable.
[[noreturn]] void reportUndeclared(std::string_view name) {
  if (state.observer != nullptr && state.observer->nameMissing != nullptr)
    state.observer->nameMissing(name);
  reportError(CompileError::undeclaredName);
}

const TypeAlias* findTypeAlias(std::string_view name) {
  std::size_t found = state.typeIndex.find(name);
  return found == NameIndex::absent ? nullptr : &state.typeList[found];
}

}  // namespace

bool isIdentChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
         c == '_';
}

void appendVariable(std::string name, std::string type) {
  Variable& variable = state.variableList.emplace_back();
  variable.name = std::move(name);
  variable.type = std::move(type);
  // A built-in type name always has its built-in size, so the index can keep it.
  state.variableIndex.insertFirst(variable.name, state.variableList.size() - 1,
                                  builtinSize(variable.type));
}

// !a NAME TYPE
void addVariable(const std::string& line, const CaptureList& captures) {
  Operands operands = readOperands(substitute(line, captures));
  appendVariable(std::move(operands.name), std::move(operands.type));
}

// !d ALIAS BASE: the base must already have a size; the alias does not count.
void declareType(const std::string& line, const CaptureList& captures) {
  Operands operands = readOperands(substitute(line, captures));
  typeSize(operands.type);
  TypeAlias& alias = state.typeList.emplace_back();
  alias.base = std::move(operands.type);
  alias.name = std::move(operands.name);
  state.typeIndex.insertFirst(alias.name, state.typeList.size() - 1);
}

// An alias named by a number has that number as its size unless its base is
// built in; every other alias has the size of its base.
std::uint8_t typeSize(std::string_view name) {
  if (name.empty())
    reportUndeclared(name);
  if (std::uint8_t size = builtinSize(name))
    return size;
  std::string_view current = name;
  for (;;) {
    const TypeAlias* alias = findTypeAlias(current);
    if (alias == nullptr)
      reportError(CompileError::undefinedType);
    auto size = static_cast<std::uint8_t>(textToNumber(current) & 0xFFu);
    if (std::uint8_t base = builtinSize(alias->base))
      size = base;
    if (size != 0)
      return size;
    current = alias->base;
  }
}

const Variable& findVariable(std::string_view name) {
  std::size_t found = state.variableIndex.find(name);
  if (found == NameIndex::absent)
    reportUndeclared(name);
  return state.variableList[found];
}

std::uint8_t variableTypeSize(std::string_view name) {
  const NameIndex::Slot* slot = state.variableIndex.findSlot(name);
  if (slot == nullptr)
    reportUndeclared(name);
  if (slot->value != 0)
    return slot->value;
  return typeSize(state.variableList[slot->record - 1].type);
}

// !s %N: keeps what stands before each double quote of capture N's value.
void stripQuotes(const std::string& line, std::size_t bang, CaptureList& captures) {
  std::size_t percent = line.find('%', bang);
  if (percent == std::string::npos)
    return;
  Capture* capture =
      captureNumber(captures, textToNumber(std::string_view(line).substr(percent + 1)));
  if (capture == nullptr)
    return;
  const std::string_view value = capture->value;
  std::size_t lastQuote = value.rfind('"');
  std::string stripped;
  if (lastQuote != std::string_view::npos)
    for (std::size_t i = 0; i < lastQuote; ++i)
      if (value[i] != '"')
        stripped += value[i];
  capture->value = std::move(stripped);
}
