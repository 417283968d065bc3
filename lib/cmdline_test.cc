#include "lib/cmdline.h"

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

TEST(Cmdline, DerivesANameFromTheArguments) {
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

}  // namespace
}  // namespace korvane
