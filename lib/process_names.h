#pragma once

#include <string_view>

#include "lib/cmdline.h"
#include "lib/proc_fs.h"

namespace korvane {

// Gives `pid` an entry unless it has one: a process id keeps its first name for good. `comm` is the
// kernel's short name, used when the command line says nothing.
void updateCmdline(ProcFs& proc, CmdlineMap& cmds, int pid, std::string_view comm);

// From the content of a process's cmdline file.
Cmdline parseCmdline(std::string_view content, std::string_view comm);

}  // namespace korvane
