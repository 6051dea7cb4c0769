/*
 * Defines the shared run state and helpers for hashing names and cutting text.
 */
#include "compiler_state.h"

CompilerState state;

// FNV-1a: names are short, so a simple hash serves best.
std::uint32_t nameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name)
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

void NameIndex::grow() {
  std::vector<Slot> old = std::move(slots);
  // Starting at 64 and doubling keeps the size a power of two, so the mask acts as modulo: hash 70
  // starts at slot 6.
  slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.record == 0)
      continue;
    std::size_t i = slot.hash & mask;
    // Record 0 means free.
    while (slots[i].record != 0)
      i = (i + 1) & mask;
    slots[i] = slot;
  }
}

std::string cutToLine(std::string_view text) {
  return std::string(text.substr(0, maxLineLength));
}
