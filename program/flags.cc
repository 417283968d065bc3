/*
 * Fills variables that the caller owns from command-line words. Declare stores a pointer to each
 * variable together with its finished description, Parse walks the words and writes through those
 * pointers, and Usage lists the stored descriptions. The variant's alternative is the flag's type:
 * std::visit picks the describe and assign overloads for it. The variables must therefore outlive
 * every Parse, and when a word fails, the flags before it have already been assigned.
 */
#include "program/flags.h"

#include <algorithm>
#include <string_view>

#include "platform/decimal.h"
#include "platform/output.h"
#include "platform/process.h"
#include "platform/text.h"

namespace korvane {
namespace {

std::string describe(const int64_t* value, const std::string& help) {
  return fmt::format("int\n    \t{} (default {})", help, *value);
}

std::string describe(const std::string* value, const std::string& help) {
  return fmt::format("string\n    \t{}{}", help,
                     value->empty() ? "" : " (default " + Quote(*value) + ")");
}

// Leaves the target as it was when the text is not a number, so a rejected value never replaces
// the default.
bool assign(int64_t* target, std::string_view text) {
  const std::optional<int64_t> number = ReadInt(text);
  if (number) *target = *number;
  return number.has_value();
}

bool assign(std::string* target, std::string_view text) {
  *target = text;
  return true;
}

}  // namespace

void FlagSet::Declare(const std::string& name, Target target, const std::string& help) {
  // The description is made now, while the target still holds its default. Declaring a name again
  // replaces the earlier entry.
  flags_[name] = {target, std::visit([&](auto* value) { return describe(value, help); }, target)};
}

Result<> FlagSet::Parse(std::span<const char* const> arguments) const {
  for (auto next = arguments.begin(); next != arguments.end();) {
    std::string_view word = *next++;
    // A closing "--" is accepted only as the last word. Anywhere else it falls into the next test
    // and counts as unexpected.
    if (word == "--" && next == arguments.end()) break;
    if (!word.starts_with('-') || word == "-" || word == "--") {
      return Errorf("unexpected argument: {}", Printable(word));
    }

    // At most two dashes go, so "---count" is looked up as "-count" and not found.
    word.remove_prefix(word.starts_with("--") ? 2 : 1);
    const size_t equals = word.find('=');
    // Without a '=' this is the whole word, as substr cuts npos down to the end. The first '='
    // splits, so "--host=a=b" gives "host" and "a=b".
    const std::string_view name = word.substr(0, equals);
    if (name == "h" || name == "help") return Error("help requested");
    const auto found = flags_.find(name);
    if (found == flags_.end()) return Errorf("flag provided but not defined: -{}", Printable(name));

    const bool joined = equals != std::string_view::npos;
    if (!joined && next == arguments.end()) return Errorf("flag needs an argument: -{}", name);
    // The next word is the value whatever it looks like, which lets "-count -5" set a negative
    // number.
    const std::string_view value = joined ? word.substr(equals + 1) : *next++;
    if (!std::visit([value](auto* target) { return assign(target, value); },
                    found->second.target)) {
      return Errorf("invalid value {} for flag -{}: not a 64-bit integer", Quote(value), name);
    }
  }
  return {};
}

void FlagSet::ParseOrExit(int argc, char** argv) const {
  // The min keeps the range empty, rather than reversed, when argc is 0.
  if (const Result<> parsed = Parse({argv + std::min(argc, 1), argv + argc}); !parsed) {
    PrintErrorLine("{}\n{}", parsed.error(), Usage());
    Exit(2);
  }
}

std::string FlagSet::Usage() const {
  std::string usage = fmt::format("Usage of {}:", ProgramName());
  for (const auto& [name, entry] : flags_) {
    usage += fmt::format("\n  -{} {}", name, entry.description);
  }
  return usage;
}

}  // namespace korvane
