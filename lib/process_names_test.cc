#include "lib/process_names.h"

#include <algorithm>

#include "testing/testing.h"

namespace korvane {
namespace {

using testing::ElementsAre;

// "|" stands for NUL.
Cmdline parsed(std::string content) {
  std::ranges::replace(content, '|', '\0');
  return parseCmdline(content, "[comm]");
}

TEST(ProcessNames, DerivesANameFromTheArguments) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "[comm]"},
      {"|||", "[comm]"},
      {"  |", "[comm]"},
      {"/usr/sbin/sshd|-D|", "sshd"},
      {"./run|", "./run"},
      {"nginx: worker process|", "nginx:"},
      {"my prog|arg|", "my prog"},
      {"(sd-pam)|", "sd-pam"},
      {"a\xff[b\xff\xc3\xa9|",
       "a\xff"
       "b\uFFFD\xc3\xa9"},
      {"/bin/bash|-c|true|", "/bin/bash"},
      {"/bin/sh|", "/bin/sh"},
      {"-bash|", "-bash"},
      {"/usr/bin/java|-Xmx1g|-cp|lib.jar|org/Main|x|", "org/Main"},
      {"java|-version|-cp|", "java2"},
      {"java|", "java1"},
      {"/usr/bin/python|/srv/app/manage.py|runserver|", "manage.py"},
      {"python|", "python"},
      {"/usr/bin/python3|manage.py|", "python3"},
      {"node0.10|/srv/app.js|", "app.js"},
      {"node|/srv/x|", "node"},
      {"uwsgi|--json|/etc/shop/app.json|", "shop"},
      {"uwsgi|shop/app.json|", "uwsgi"},
      {"uwsgi|/etc/shop/app.ini|", "uwsgi"},
      {"xargs|-n|1|/bin/gzip|", "xargs gzip"},
      {"/usr/bin/xargs|", "xargs"},
      {"docker|run|image|", "docker run"},
      {"docker|x|image|", "docker"},
  };
  for (const auto& [content, name] : cases) EXPECT_EQ(parsed(content).Friendly, name) << content;

  EXPECT_THAT(parsed("a b||c|").Parts, ElementsAre("a b", "c"));
  EXPECT_THAT(parsed("a  b").Parts, ElementsAre("a", "b"));
}

TEST(ProcessNames, APidKeepsItsFirstName) {
  const TempDir root;
  ProcFs proc(root.Path());
  CmdlineMap names;
  const std::string longArgument(20'000, 'x');
  root.Write("1/cmdline", "first " + longArgument);
  updateCmdline(proc, names, 1, "comm");
  updateCmdline(proc, names, 2, "unreadable");

  root.Write("1/cmdline", "second");
  root.Write("2/cmdline", "second");
  updateCmdline(proc, names, 1, "other");
  updateCmdline(proc, names, 2, "other");
  EXPECT_EQ(names[1], (Cmdline{{"first", longArgument}, "first"}));
  EXPECT_GT(names.contentBytes, longArgument.size());
  EXPECT_EQ(names[2], (Cmdline{{}, "unreadable"}));
}

}  // namespace
}  // namespace korvane
