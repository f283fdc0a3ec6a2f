#include <gtest/gtest.h>

#include <string>

#include "console/system/command_line.h"

namespace kjconv {
namespace {

// A POSIX shell takes a name in single quotes as it stands, but for a quote itself.
TEST(CommandLineWordTest, QuotesWhatAShellWouldTakeForItsOwn) {
  const struct Case {
    std::string name;
    std::string word;
  } cases[] = {
      {"smith", "smith"},
      {"gen/smith.DA1", "gen/smith.DA1"},
      {"/home/user/a-b_c+d,e:f@g%h=i", "/home/user/a-b_c+d,e:f@g%h=i"},
      {"Smith, John/smith", "'Smith, John/smith'"},
      {"$HOME/smith", "'$HOME/smith'"},
      {"c:\\gen\\smith", "'c:\\gen\\smith'"},
      {"Jo's", "'Jo'\\''s'"},
      {"\xe4"
       "b",
       "'\xe4"
       "b'"},
      {"", "''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandLineWord(c.name), c.word) << c.name;
  }
}

}  // namespace
}  // namespace kjconv
