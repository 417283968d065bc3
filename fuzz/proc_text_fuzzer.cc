// The text of a stat file and of a command line, both of which any process can shape.

#include "fuzz/fuzz.h"
#include "lib/cmdline.h"
#include "lib/proc_reader.h"

void Fuzz(std::string_view input) {
  using namespace korvane;
  constexpr size_t none = std::string::npos;
  if (const auto stats = parseProcStats(input)) Require(stats->Comm.find_first_of("()[]") == none);

  const Cmdline cmdline = parseCmdline(input, "comm");
  Require(cmdline.Friendly.find_first_of("()[]") == none);
  for (const std::string& part : cmdline.Parts) Require(!part.empty() && !part.contains('\0'));
}
