#include "compiler_state.h"

CompilerState state;

namespace {

// FNV-1a: names are short, so a simple hash serves best.
std::uint32_t nameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name)
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace

std::size_t NameIndex::find(std::string_view name) const {
  if (slots.empty())
    return absent;
  const std::uint32_t hash = nameHash(name);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots[i];
    if (slot.record == 0)
      return absent;
    if (slot.hash == hash && slot.name == name)
      return slot.record - 1;
  }
}

void NameIndex::insertFirst(std::string_view name, std::size_t record) {
  if ((used + 1) * 2 > slots.size()) {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    used = 0;
    for (const Slot& slot : old)
      if (slot.record != 0)
        insertFirst(slot.name, slot.record - 1);
  }
  const std::uint32_t hash = nameHash(name);
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash & mask;
  for (; slots[i].record != 0; i = (i + 1) & mask)
    if (slots[i].hash == hash && slots[i].name == name)
      return;
  slots[i] = Slot{name, hash, static_cast<std::uint32_t>(record + 1)};
  ++used;
}

std::string cutToLine(std::string_view text) {
  return std::string(text.substr(0, maxLineLength));
}
