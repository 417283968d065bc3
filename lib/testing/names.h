#pragma once

#include "lib/process_names.h"

namespace korvane {

// In a form that tests can search and compare.
inline CmdlineMap CopyOf(const ProcessNames::Table& table) {
  CmdlineMap copy;
  for (const auto& [pid, cmdline] : table) copy.emplace(pid, cmdline);
  return copy;
}

}  // namespace korvane
