// SPDX-License-Identifier: MIT
#include "dev/commands/option_reader.h"

#include "dev/analysis/command_output.h"

#include <cstdio>

namespace {

// Reads a command's arguments against its table of options. readArguments walks the list once,
// sends each option through readOption to the command's handler and keeps the others as operands.
// Errors travel as optional text: refuseUsage prints one and turns it into false, and
// readArguments then returns nothing. The handler runs during the walk, so what earlier options
// set stays set when a later one is refused.
struct FoundOption {
  const OptionSpec* known = nullptr;
  // An empty string is still a value; only an unset one lets readOption take the next argument.
  std::optional<std::string> joinedValue;  // the value in the argument itself
};

// Exact spellings come first, so that "--junit" is never -j with "unit".
FoundOption findOption(std::span<const OptionSpec> options, const std::string& argument) {
  for (const OptionSpec& known : options)
    if (argument == known.name || (!known.alias.empty() && argument == known.alias))
      return {&known, known.value == OptionValue::joined ? std::optional<std::string>("")
                                                       : std::nullopt};
  for (const OptionSpec& known : options) {
    if (known.value != OptionValue::joined && known.value != OptionValue::nextOrJoined)
      continue;
    const std::string prefix = std::string(known.name) + std::string(known.joiner);
    if (argument.starts_with(prefix) && (!known.joiner.empty() || argument.size() > prefix.size()))
      return {&known, argument.substr(prefix.size())};
  }
  return {};
}

// Reads the option at `i` (moving past its value); false after a usage error.
bool readOption(const CommandSyntax& syntax, const std::vector<std::string>& arguments,
                std::size_t& i, const OptionHandler& handle) {
  const std::string& argument = arguments[i];
  const FoundOption found = findOption(syntax.options, argument);
  if (found.known == nullptr) {
    const char* kind = syntax.onlyOptions ? "unknown argument '" : "unknown option '";
    return refuseUsage(syntax.command, kind + argument + "'");
  }
  std::string value;
  if (found.joinedValue) {
    value = *found.joinedValue;
  } else if (found.known->value != OptionValue::none) {
    if (i + 1 == arguments.size())
      return refuseUsage(syntax.command, std::string(found.known->missing));
    // Takes the next argument whatever it looks like, even one with a dash, and moves the caller's
    // index so that the walk does not read it again.
    value = arguments[++i];
  }
  return refuseUsage(syntax.command, handle(found.known->name, value));
}

bool isOption(const CommandSyntax& syntax, const std::string& argument) {
  // A lone '-' is an operand, unless the command takes options only.
  return syntax.onlyOptions || (argument.size() > 1 && argument[0] == '-');
}

}  // namespace

int usageError(std::string_view command, std::string_view text) {
  printError(text);
  std::string hint = "Try 'zarvo-dev ";
  if (!command.empty()) {
    hint.append(command);
    hint += ' ';
  }
  hint += "--help'.\n";
  std::fwrite(hint.data(), 1, hint.size(), stderr);
  return 2;
}

bool refuseUsage(std::string_view command, const std::optional<std::string>& error) {
  if (!error)
    return true;
  usageError(command, *error);
  return false;
}

std::optional<ReadArguments> readArguments(const CommandSyntax& syntax,
                                           const std::vector<std::string>& arguments,
                                           const OptionHandler& handle) {
  ReadArguments read;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnd && !syntax.onlyOptions && argument == "--") {
      optionsEnd = true;
      continue;
    }
    if (!optionsEnd && isOption(syntax, argument)) {
      if (!readOption(syntax, arguments, i, handle))
        return std::nullopt;
      continue;
    }
    read.operands.push_back(argument);
    if (!syntax.firstOperandEndsOptions)
      continue;
    // Drops a single `--` right after the operand: `prog -- a b` leaves {a, b} as the rest, `prog
    // a -- b` keeps all three.
    if (i + 1 < arguments.size() && arguments[i + 1] == "--")
      ++i;
    read.rest.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
    break;
  }
  return read;
}
