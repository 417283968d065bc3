#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>

#include "platform/result.h"

namespace korvane {

// Command-line flags, each with a value: `-i 10`, `-i=10`, or either with two dashes.
class FlagSet {
 public:
  using Target = std::variant<int64_t*, std::string*>;

  // What the target holds now is the flag's default.
  void Declare(const std::string& name, Target target, const std::string& help);

  // Without the program's name. A request for help fails too.
  Result<> Parse(std::span<const char* const> arguments) const;
  // On failure: the reason and the usage on standard error, and status 2.
  void ParseOrExit(int argc, char** argv) const;

  std::string Usage() const;

 private:
  struct flag {
    Target target;
    std::string description;
  };

  std::map<std::string, flag, std::less<>> flags_;
};

}  // namespace korvane
