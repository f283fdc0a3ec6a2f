#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "console/files/paths.h"

namespace kjconv {
namespace {

// "\" and "/" separate alike, and a drive's "X:" ends the folder part of a path in that drive's
// current folder.
TEST(PathsTest, SplitAtTheLastSeparatorOrAfterTheDrive) {
  const struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"smith", "", "smith"},
      {"c:\\gen\\smith", "c:\\gen\\", "smith"},
      {"C:\\GEN\\SMITH.DA1", "C:\\GEN\\", "SMITH.DA1"},
      {"gen/smith", "gen/", "smith"},
      {"c:/gen\\sub/smith", "c:/gen\\sub/", "smith"},
      {"c:smith", "c:", "smith"},
      {"c:\\smith", "c:\\", "smith"},
      {"\\smith", "\\", "smith"},
      {"\\\\server\\share\\smith", "\\\\server\\share\\", "smith"},
      {"gen\\", "gen\\", ""},
      {"1:smith", "", "1:smith"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryOf(c.path), c.folder) << c.path;
    EXPECT_EQ(lastComponentOf(c.path), c.name) << c.path;
  }
  EXPECT_EQ(std::string("gen") + folderSeparator() + "smith", "gen\\smith");
}

// A folder is named without its final separator, but for a root; a drive alone stays a drive.
TEST(PathsTest, TheFolderAsAUserNamesIt) {
  for (const auto& [path, folder] : std::initializer_list<std::pair<const char*, const char*>>{
           {"smith", ""},
           {"gen\\smith", "gen"},
           {"c:\\gen/sub\\smith", "c:\\gen/sub"},
           {"c:\\smith", "c:\\"},
           {"c:/smith", "c:/"},
           {"\\smith", "\\"},
           {"q:smith", "q:"},
           {"\\\\server\\share\\smith", "\\\\server\\share"},
       }) {
    EXPECT_EQ(folderNameOf(path), folder) << path;
  }
}

}  // namespace
}  // namespace kjconv
