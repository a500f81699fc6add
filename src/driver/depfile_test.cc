#include "driver/depfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foliweld {
namespace {

TEST(DepfileTest, TheRuleWritesEveryPathAsMakeReadsIt) {
  struct Case {
    const char* prefix;
    const char* target;
    std::vector<std::string> deps;
    const char* rule;
  } cases[] = {
      {"", "COMV.NEW", {"COMVIND.TXT", "COMV.TXT"}, "COMV.NEW: COMVIND.TXT COMV.TXT\n"},
      {"help/",
       "COMV.NEW",
       {"COMVIND.TXT", "Sub/Intro.txt"},
       "help/COMV.NEW: help/COMVIND.TXT help/Sub/Intro.txt\n"},
      {"my help/", "COMV.NEW", {"a b#c$d.txt"}, "my\\ help/COMV.NEW: my\\ help/a\\ b\\#c$$d.txt\n"},
      {"/srv/$x#/",
       "COMV.NEW",
       {"  ", "$$"},
       "/srv/$$x\\#/COMV.NEW: /srv/$$x\\#/\\ \\  /srv/$$x\\#/$$$$\n"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.rule, DepfileRule(std::string(k.prefix) + k.target, k.prefix, k.deps)) << k.rule;
  }
}

}  // namespace
}  // namespace foliweld
