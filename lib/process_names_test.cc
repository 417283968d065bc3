/*
 * Drives ProcessNames against a temporary directory laid out like /proc, with one subdirectory per
 * pid. The tests ask for reads with updateCmdline, wait through AwaitCmdlines or by polling, then
 * compare copies of the snapshot. They cover what is kept, how much fits, and what is shown while
 * a read hangs.
 */
#include "lib/process_names.h"

#include <sys/stat.h>

#include "lib/testing/names.h"
#include "testing/testing.h"

namespace korvane {
namespace {

class Names : public testing::Test {
 protected:
  // Reading it hangs until the test writes to it.
  void makeStuck(int pid) const {
    const std::filesystem::path directory = root.Path() / std::to_string(pid);
    std::filesystem::create_directory(directory);
    ASSERT_EQ(mkfifo((directory / "cmdline").c_str(), 0600), 0);
  }

  const TempDir root;
};

TEST_F(Names, APidKeepsItsFirstNameFromTheStartOfItsCommandLine) {
  ProcessNames names(ProcFs(root.Path()), {.patience = Patience});
  root.Write("1/cmdline", "first " + std::string(1 << 20, 'x'));
  names.updateCmdline(1, "comm");
  names.updateCmdline(2, "unreadable");
  names.AwaitCmdlines();

  for (const int pid : {1, 2}) {
    root.Write(fmt::format("{}/cmdline", pid), "second");
    names.updateCmdline(pid, "other");
  }
  names.AwaitCmdlines();
  // The first 256 KiB, or 262,144 bytes, are kept: "first " takes 6 of them and leaves 262,138 for
  // the x's. A failed read is as final as a good one, so pid 2 stays empty although its file
  // exists by now.
  const Cmdline first{{"first", std::string((256 << 10) - 6, 'x')}, "first"};
  EXPECT_TRUE(CopyOf(names.Snapshot()) == (CmdlineMap{{{1, first}, {2, {{}, "unreadable"}}}}));
}

TEST_F(Names, CommandLinesAreKeptWhileTheirMemoryFits) {
  std::string letters;
  for (int i = 0; i < 1000; ++i) letters += "a ";
  // Either content leaves room for two pids of three. The letters are only 2,000 bytes a file, so
  // the third is refused only if the cost of 1,000 separate strings counts too.
  for (const std::string& content : {letters, "a " + std::string(32'000, 'b')}) {
    ProcessNames names(ProcFs(root.Path()), {.heldBytes = 80'000, .patience = Patience});
    for (const int pid : {1, 2, 3}) {
      root.Write(fmt::format("{}/cmdline", pid), content);
      names.updateCmdline(pid, "comm");
    }
    names.AwaitCmdlines();
    const CmdlineMap table = CopyOf(names.Snapshot());
    EXPECT_EQ(table.at(2).Friendly, "a");
    EXPECT_EQ(table.at(3), (Cmdline{{}, "comm"}));
  }
}

TEST_F(Names, ShortNamesStandInBehindAStuckRead) {
  ProcessNames names(ProcFs(root.Path()), {.backlog = 2});
  makeStuck(1);
  for (const int pid : {2, 3, 4}) root.Write(fmt::format("{}/cmdline", pid), "long");
  // Pids 1 and 2 fill the backlog, the hanging read included, so 3 is turned away but still shows
  // its short name.
  for (const int pid : {1, 2, 3}) names.updateCmdline(pid, "short");
  // Were each of these to wait, they would outlast the test's time limit.
  for (int pass = 0; pass < 10'000; ++pass) names.AwaitCmdlines();
  const ProcessNames::Table whileStuck = names.Snapshot();

  const auto becomesLong = [&](int pid) {
    return Eventually([&] { return CopyOf(names.Snapshot()).at(pid).Friendly == "long"; });
  };
  root.Write("1/cmdline", "long");
  ASSERT_TRUE(becomesLong(1) && becomesLong(2));
  names.updateCmdline(4, "short");
  ASSERT_TRUE(becomesLong(4));
  EXPECT_EQ(CopyOf(names.Snapshot()).at(3).Friendly, "short") << "the backlog had no room for it";
  // Being turned away is not final, unlike a failed read: the next update tries again.
  names.updateCmdline(3, "short");
  EXPECT_TRUE(becomesLong(3));

  const Cmdline unread{{}, "short"};
  EXPECT_EQ(CopyOf(whileStuck), (CmdlineMap{{{1, unread}, {2, unread}, {3, unread}}}));
}

}  // namespace
}  // namespace korvane
