// SPDX-License-Identifier: MIT
#include "state/compiler_state.h"

#include <cerrno>
#include <cstdint>

namespace {

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
  return hash ^ (hash >> 32);
}

}  // namespace

// Names are short: they are read eight characters at a time, the last
// (shorter) piece by two overlapping loads, so no name costs a loop per character.
std::uint32_t nameHash(std::string_view name) {
  const char* at = name.data();
  std::size_t left = name.size();
  std::uint64_t hash = mix(0x243F6A8885A308D3u, left);
  for (; left > 8; left -= 8, at += 8)
    hash = mix(hash, load8(at));
  std::uint64_t last = 0;
  if (left == 8)
    last = load8(at);
  else if (left >= 4)
    last = load4(at) << 32 | load4(at + left - 4);
  else if (left > 0)
    last = static_cast<std::uint64_t>(static_cast<unsigned char>(at[0])) << 16 |
           static_cast<std::uint64_t>(static_cast<unsigned char>(at[left / 2])) << 8 |
           static_cast<unsigned char>(at[left - 1]);
  return static_cast<std::uint32_t>(mix(hash, last));
}

void NameIndex::insertFirst(std::string_view name, std::size_t position, std::uint8_t value) {
  if ((used + 1) * 2 > slots.size())
    grow();
  const std::uint32_t hash = nameHash(name);
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash & mask;
  for (; slots[i].record != 0; i = (i + 1) & mask)
    if (slots[i].hash == hash && slots[i].length == name.size() &&
        sameCharacters(names.data() + slots[i].name, name.data(), name.size()))
      return;
  // Offsets and positions are 32 bits: more would take far more memory than
  // a run can have, so it is reported as running out of it.
  if (names.size() + name.size() > UINT32_MAX || position + 1 > UINT32_MAX ||
      name.size() > UINT16_MAX)
    reportRuntimeError("allocate", "", ENOMEM);
  slots[i] = Slot{hash, static_cast<std::uint32_t>(position + 1),
                  static_cast<std::uint32_t>(names.size()),
                  static_cast<std::uint16_t>(name.size()), value};
  names.append(name);
  ++used;
}

void NameIndex::grow() {
  std::vector<Slot> old = std::move(slots);
  slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.record == 0)
      continue;
    std::size_t i = slot.hash & mask;
    while (slots[i].record != 0)
      i = (i + 1) & mask;
    slots[i] = slot;
  }
}
