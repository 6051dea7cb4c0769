// SPDX-License-Identifier: MIT
#include "dev/lsp/features/assembly_check.h"

#include "dev/lsp/protocol/text_positions.h"
#include "dev/running/build_deps.h"
#include "dev/running/child_process.h"
#include "dev/running/dos_box.h"
#include "dev/running/isolated_run.h"
#include "dev/running/marked_program.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The scratch folder of the run under way: made by the server, which removes
// it whatever the child did, so nothing is left even when the child is killed.
std::string childScratch;
std::uint32_t childSeconds = 2;

std::string asmPathIn(const std::string& folder, const std::string& source) {
  return folder + "/" + assemblyName(source);
}

// In the child: build with markers into the scratch folder (its streams too),
// then print what NASM says of it.
int assembleWork(const std::string& name) {
  ::setenv("TMPDIR", childScratch.c_str(), 1);
  const std::string asmPath = asmPathIn(childScratch, name);
  if (runBuild(name, asmPath) != 0)
    return 2;
  const AssembleResult result =
      assemble(asmPath, childScratch + "/PROG.COM", static_cast<int>(childSeconds));
  std::fwrite(result.messages.data(), 1, result.messages.size(), stdout);
  return 0;
}

// "NAME:LINE: error: TEXT" (or warning, fatal); nothing for the other lines
// NASM prints, such as "... from macro" notes.
std::optional<AssemblerMessage> readMessage(std::string_view line) {
  for (const auto& [kind, error] : {std::pair<std::string_view, bool>{": error: ", true},
                                    {": fatal: ", true},
                                    {": warning: ", false}}) {
    const std::size_t at = line.find(kind);
    if (at == std::string_view::npos)
      continue;
    const std::string_view place = line.substr(0, at);
    const std::size_t colon = place.rfind(':');
    if (colon == std::string_view::npos)
      continue;
    AssemblerMessage message;
    const std::string_view number = place.substr(colon + 1);
    auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), message.line);
    if (failure != std::errc() || end != number.data() + number.size())
      continue;
    message.file = std::string(place.substr(0, colon));
    message.error = error;
    message.text = std::string(line.substr(at + kind.size()));
    return message;
  }
  return std::nullopt;
}

}  // namespace

std::vector<AssemblerMessage> assembleSource(const std::string& path, const RunLimits& limits,
                                             const OverlayLookup& lookup) {
  std::vector<AssemblerMessage> messages;
  std::optional<std::string> scratch = makeScratchFolder("zarvo-lsp-nasm");
  if (!scratch)
    return messages;
  childScratch = *scratch;
  childSeconds = std::max<std::uint32_t>(1, (limits.milliseconds + 999) / 1000);
  const std::string name = baseName(path);
  const IsolatedResult run = runIsolated(folderOf(path), assembleWork, name, limits, lookup);
  const std::string frame = asmPathIn(*scratch, name);
  removeFolderTree(*scratch);
  std::string_view rest = run.output;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::optional<AssemblerMessage> message = readMessage(rest.substr(0, newline));
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    if (!message)
      continue;
    if (message->file == frame) {
      // The output's frame is no line of the program: its warnings are
      // none the user can act on, its errors (a check at the end) belong
      // to the whole program.
      if (!message->error)
        continue;
      message->file.clear();
      message->line = 0;
    }
    messages.push_back(std::move(*message));
  }
  if (run.timedOut)
    messages.push_back({"", 0, true, "assembly stopped after " + std::to_string(childSeconds) + " s"});
  return messages;
}
