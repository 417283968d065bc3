#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/schema.h"

namespace korvane {

// What a process runs.
struct Cmdline {
  std::vector<std::string> Parts;  // its non-empty arguments
  std::string Friendly;            // a name to show for it

  static constexpr std::string_view TypeName = "Cmdline";
  static constexpr auto Fields() {
    using records::Field;
    return std::tuple{
        Field{"Parts", &Cmdline::Parts},
        Field{"Friendly", &Cmdline::Friendly},
    };
  }

  friend bool operator==(const Cmdline&, const Cmdline&) = default;
};

// From the content of a process's cmdline file. `comm` is the kernel's short name, used when the
// command line says nothing.
Cmdline parseCmdline(std::string_view content, std::string_view comm);

// By process id, as a caller receives them.
struct CmdlineMap : std::unordered_map<int, Cmdline> {
  static constexpr std::string_view TypeName = "CmdlineMap";
};

}  // namespace korvane
