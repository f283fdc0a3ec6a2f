#include "console/screen/reply_completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/memory_file_system.h"

namespace kjconv {
namespace {

// Two databases and other files in examples/, a folder whose name holds a comma, and a file
// system that knows nothing of a folder "nosuch/".
MemoryFileSystem folders() {
  MemoryFileSystem files;
  for (const char* folder : {"examples/", "examples/old/", "exams/", "Brown, Mary/", "dir.DA1/"}) {
    files.addDirectory(folder);
  }
  for (const char* file :
       {"examples/ASHCROFT.DA1", "examples/ASHCROFT.DA4", "examples/ASHCROFT.kjq",
        "examples/ashby.Da1", "examples/notes.txt", "examples/.hidden.DA1", "examples/.DA1",
        "Brown, Mary/FAMILY.da1", "SMITH.DA1", "Smithers.DA1"}) {
    files.addFile(file, {1});
  }
  return files;
}

TEST(CompleteReplyTest, OffersTheFoldersAndDatabasesOfTheFolderTypedSoFar) {
  struct Case {
    std::string typed;
    std::string text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"examples/ASHC", "examples/ASHCROFT", {"ASHCROFT"}},
      // Any case of letters finds a name, which then takes its own case.
      {"examples/ashc", "examples/ASHCROFT", {"ASHCROFT"}},
      {"examples/ASHB", "examples/ashby", {"ashby"}},
      // Names that agree only in their case of letters leave the typed part as it is.
      {"examples/ash", "examples/ash", {"ASHCROFT", "ashby"}},
      {"examples/", "examples/", {"ASHCROFT", "ashby", "old/"}},
      {"exa", "exam", {"examples/", "exams/"}},
      {"examples", "examples/", {"examples/"}},
      {"Smi", "Smi", {"SMITH", "Smithers"}},
      {"SMITHe", "Smithers", {"Smithers"}},
      // A folder named like a database is only a folder.
      {"dir", "dir.DA1/", {"dir.DA1/"}},
      // Hidden entries only for a name that begins with a dot; ".DA1" names no database.
      {"examples/.", "examples/.hidden", {".hidden"}},
      {"examples/A", "examples/A", {"ASHCROFT", "ashby"}},
      // Leading blanks and an opening double quote belong to the reply, not to the name.
      {"  examples/ASHC", "  examples/ASHCROFT", {"ASHCROFT"}},
      {"\"examples/ASHC", "\"examples/ASHCROFT", {"ASHCROFT"}},
      // A name with a comma gets the double quote that keeps it one item.
      {"Bro", "\"Brown, Mary/", {"Brown, Mary/"}},
      {"\"Brown, Mary/F", "\"Brown, Mary/FAMILY", {"FAMILY"}},
      // Nothing to offer: no such name or folder, or the item has ended.
      {"examples/X", "examples/X", {}},
      {"nosuch/AS", "nosuch/AS", {}},
      {"examples/ASHCROFT.D", "examples/ASHCROFT.D", {}},
      {"a,examples/ASHC", "a,examples/ASHC", {}},
      {"\"examples\"/ASHC", "\"examples\"/ASHC", {}},
  };
  // A folder is completed with the platform's separator ("/" here, "\\" on Windows); what was
  // typed stays as it was typed.
  const auto separated = [](std::string text) {
    if (text.ends_with('/')) {
      text.back() = folderSeparator();
    }
    return text;
  };
  MemoryFileSystem files = folders();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const ReplyCompletion completion = completeReply(files, c.typed);
    EXPECT_EQ(completion.text, c.text == c.typed ? c.text : separated(c.text));
    std::vector<std::string> names;
    for (const std::string& name : c.names) {
      names.push_back(separated(name));
    }
    EXPECT_EQ(completion.names, names);
  }
}

TEST(CompletionRowsTest, FillsRowsUpToTheWidth) {
  EXPECT_EQ(completionRows({"aaaa", "bbb", "cc", "dddddddddd", "e"}, 11),
            (std::vector<std::string>{"aaaa  bbb", "cc", "dddddddddd", "e"}));
  EXPECT_EQ(completionRows({"aaaa", "bbbbb"}, 11), std::vector<std::string>{"aaaa  bbbbb"});
  EXPECT_EQ(completionRows({"a-name-longer-than-a-row", "b"}, 11),
            (std::vector<std::string>{"a-name-longer-than-a-row", "b"}));
}

}  // namespace
}  // namespace kjconv
