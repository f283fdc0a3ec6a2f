#include "testing/memory_file_system.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "console/system/platform_error.h"

namespace kjconv {
namespace {

using Bytes = MemoryFileSystem::Bytes;
using Files = std::map<std::string, Bytes>;

// A file synced but never named durably, a durable file given a second name, and a durable
// file rewritten without a sync, then the folder changed three times without a sync: what a
// crash keeps is the durable state, the folder's changes as a prefix in their order, and each
// file's unsynced data up to a page.
TEST(MemoryFileSystemTest, ACrashKeepsWhatWasSyncedAndAPrefixOfTheRest) {
  const Bytes twoPages(MemoryFileSystem::kPage + 10, 7);
  MemoryFileSystem files;
  files.addFile("old", {1, 2, 3});
  files.addFile("kept", {4});
  const std::unique_ptr<File> fresh = files.createNew("fresh");  // change 1 of the folder
  fresh->write(0, Bytes{5, 5});
  fresh->sync();
  files.syncDirectory("");
  fresh->write(2, twoPages);                       // unsynced data of "fresh"
  files.rename("fresh", "renamed");                // change 1 after the sync
  ASSERT_TRUE(files.keepAlsoAs("old", "second"));  // change 2
  files.remove("kept");                            // change 3
  ASSERT_EQ(files.unsyncedFolderChanges(), 3u);

  Bytes fullFresh = {5, 5};
  fullFresh.insert(fullFresh.end(), twoPages.begin(), twoPages.end());
  Bytes tornFresh(fullFresh.begin(), fullFresh.begin() + MemoryFileSystem::kPage);
  struct Case {
    MemoryFileSystem::Crash crash;
    Files after;
  };
  const Case cases[] = {
      {{0, 0}, {{"old", {1, 2, 3}}, {"kept", {4}}, {"fresh", {5, 5}}}},
      {{1, 0}, {{"old", {1, 2, 3}}, {"kept", {4}}, {"renamed", {5, 5}}}},
      {{2, MemoryFileSystem::kAll},
       {{"old", {1, 2, 3}}, {"second", {1, 2, 3}}, {"kept", {4}}, {"renamed", fullFresh}}},
      {{3, 1}, {{"old", {1, 2, 3}}, {"second", {1, 2, 3}}, {"renamed", tornFresh}}},
      {{MemoryFileSystem::kAll, MemoryFileSystem::kAll},
       {{"old", {1, 2, 3}}, {"second", {1, 2, 3}}, {"renamed", fullFresh}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.crash.folderChanges << " folder changes, " << c.crash.dataPages << " pages");
    MemoryFileSystem after = files.crashed(c.crash);
    EXPECT_EQ(after.snapshot(), c.after);
    if (after.exists("second")) {
      EXPECT_TRUE(after.sameFile("old", "second"));
    }
    // What survived is durable: a second crash keeps it all.
    EXPECT_EQ(after.crashed({}).snapshot(), c.after);
  }
}

TEST(MemoryFileSystemTest, AQuotaWritesWhatFitsThenFailsAsAFullDisk) {
  MemoryFileSystem files;
  files.addFile("other", Bytes(100, 1));
  files.limitFreeSpace(5);
  EXPECT_EQ(files.freeSpace(""), 5);
  const std::unique_ptr<File> file = files.createNew("new");
  file->write(0, Bytes{1, 2, 3});
  file->write(0, Bytes{9});  // a rewrite takes no room
  try {
    file->write(3, Bytes{4, 5, 6});
    FAIL() << "the write beyond the quota succeeded";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.failure(), Failure::NoSpace);
  }
  EXPECT_EQ(files.contents("new"), (Bytes{9, 2, 3, 4, 5}));
  EXPECT_EQ(files.freeSpace(""), 0);
  // A file removed gives its room back once it is closed.
  files.remove("other");
  EXPECT_EQ(files.freeSpace(""), 100);
}

}  // namespace
}  // namespace kjconv
