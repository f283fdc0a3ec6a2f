#include <gtest/gtest.h>

#include <string>

#include "console/system/command_line.h"

namespace kjconv {
namespace {

// cmd takes a name in double quotes as one argument with its blanks and its own characters.
TEST(CommandLineWordTest, QuotesWhatCmdWouldTakeForItsOwn) {
  const struct Case {
    std::string name;
    std::string word;
  } cases[] = {
      {"smith", "smith"},
      {"c:\\gen\\smith", "c:\\gen\\smith"},
      {"c:smith", "c:smith"},
      {"\\\\server\\share\\Jo's,smith", "\\\\server\\share\\Jo's,smith"},
      {"C:\\My Files\\smith", "\"C:\\My Files\\smith\""},
      {"gen\\a&b", "\"gen\\a&b\""},
      {"100%", "\"100%\""},
      {"(x)", "\"(x)\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commandLineWord(c.name), c.word) << c.name;
  }
}

}  // namespace
}  // namespace kjconv
