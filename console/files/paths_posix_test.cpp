#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "console/files/paths.h"

namespace kjconv {
namespace {

// Only "/" separates; a backslash or a drive letter is part of a name.
TEST(PathsTest, SplitAtTheLastSlash) {
  const struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"smith", "", "smith"},
      {"gen/smith.DA1", "gen/", "smith.DA1"},
      {"/home/user/gen/smith", "/home/user/gen/", "smith"},
      {"/smith", "/", "smith"},
      {"gen/", "gen/", ""},
      {"gen//smith", "gen//", "smith"},
      {"c:\\gen\\smith", "", "c:\\gen\\smith"},
      {"c:smith", "", "c:smith"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryOf(c.path), c.folder) << c.path;
    EXPECT_EQ(lastComponentOf(c.path), c.name) << c.path;
    EXPECT_EQ(directoryOf(c.path) + lastComponentOf(c.path), c.path);
  }
  EXPECT_EQ(std::string("gen") + folderSeparator() + "smith", "gen/smith");
}

// A folder is named without its final slash, but for the root.
TEST(PathsTest, TheFolderAsAUserNamesIt) {
  for (const auto& [path, folder] : std::initializer_list<std::pair<const char*, const char*>>{
           {"smith", ""},
           {"gen/smith", "gen"},
           {"/home/user/gen/smith", "/home/user/gen"},
           {"/smith", "/"},
           {"c:/smith", "c:"},
       }) {
    EXPECT_EQ(folderNameOf(path), folder) << path;
  }
}

}  // namespace
}  // namespace kjconv
