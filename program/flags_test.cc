/*
 * Feeds short command lines to Parse and compares either the resulting values or the error's text
 * with what is expected.
 */
#include "program/flags.h"

#include <vector>

#include "testing/testing.h"

namespace korvane {
namespace {

// The two values after parsing, or the error.
std::string parsed(const std::vector<const char*>& arguments) {
  // Each call starts with new variables and a new FlagSet, so no case sees what another one
  // assigned.
  int64_t count = 3;
  std::string host = "here";
  FlagSet flags;
  flags.Declare("count", &count, "how many");
  flags.Declare("host", &host, "where");
  const Result<> outcome = flags.Parse(arguments);
  return outcome ? fmt::format("{} {}", count, host) : outcome.error().Text();
}

TEST(Flags, TakesEveryFormAndExplainsMistakes) {
  // In the third case the later -count wins over the earlier, and the second "-count" is the value
  // of -host. 9223372036854775808 is one more than an int64_t can hold.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{}, "3 here"},
      {{"-count", "-5", "--host=a=b"}, "-5 a=b"},
      {{"--count", "1", "-count=+2", "-host", "-count", "--"}, "2 -count"},
      {{"-host="}, "3 "},
      {{"-h"}, "help requested"},
      {{"--help"}, "help requested"},
      {{"-cou", "1"}, "flag provided but not defined: -cou"},
      {{"---count", "1"}, "flag provided but not defined: --count"},
      {{"-count"}, "flag needs an argument: -count"},
      {{"-count=1x"}, R"(invalid value "1x" for flag -count: not a 64-bit integer)"},
      {{"-count=9223372036854775808"},
       R"(invalid value "9223372036854775808" for flag -count: not a 64-bit integer)"},
      {{"50"}, "unexpected argument: 50"},
  };
  for (const auto& [arguments, expected] : cases) EXPECT_EQ(parsed(arguments), expected);
}

}  // namespace
}  // namespace korvane
