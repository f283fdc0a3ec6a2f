// Whole runs on a real folder, through the disk file system and the system's file calls, with a
// watch kept on those calls: a power cut right after a run keeps the new result and its log
// whole in their places and the earlier ones under their backup names, which takes a data sync
// of each file after its last write and a sync of the folder after the renames; and an error at
// any one of the system's calls leaves the folder as it was or the run complete, and a run that
// says it completed durable.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/files/disk_file_system.h"
#include "console/system/platform_error.h"
#include "kjconv/conversion_run.h"
#include "testing/fixed_clock.h"
#include "testing/old_database.h"
#include "testing/synthetic_database.h"
#include "testing/temporary_directory.h"
#include "testing/virtual_console.h"
#include "testing/watched_files.h"

namespace kjconv {
namespace {

using Bytes = std::vector<uint8_t>;
using Folder = std::map<std::string, Bytes>;

const Bytes kEarlierResult = {1, 2, 3};
const Bytes kEarlierLog = {'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'l', 'o', 'g'};

// The files of the folder with their bytes.
Folder filesIn(const TemporaryDirectory& dir) {
  Folder files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] = readWholeFile(entry.path().string());
  }
  return files;
}

// The database smith with an earlier result and log beside it.
Folder prepare(const TemporaryDirectory& dir, const OldDatabase& database) {
  std::filesystem::remove_all(dir.path());
  std::filesystem::create_directory(dir.path());
  database.writeFiles(dir / "smith");
  writeWholeFile(dir / "smith.kjq", kEarlierResult);
  writeWholeFile(dir / "smith.kjq.log", kEarlierLog);
  return filesIn(dir);
}

// Converts smith in the folder; the exit status, 255 for an error of the platform.
int convert(const TemporaryDirectory& dir, PlatformFiles& platform) {
  DiskFileSystem files(platform);
  VirtualConsole console;
  console.type(dir / "smith");
  console.type("Y");
  FixedClock clock({100.0f, 187.5f});
  RunReport report;
  try {
    return conversionRun(console, files, clock, report);
  } catch (const PlatformError&) {
    return kExitPlatformError;
  }
}

TEST(ConversionRunDiskTest, APowerCutRightAfterARunKeepsTheNewPairAndTheEarlierOne) {
  TemporaryDirectory dir;
  // 400 records with collapses, so that the result spans three pages and its records are
  // rewritten out of order by the repairs and the ranks.
  const Folder before = prepare(
      dir, syntheticDatabase({.persons = 400, .collapses = 3, .deleted = 4, .seed = 7}).database);
  WatchedFiles platform(dir.path() + "/");
  ASSERT_EQ(convert(dir, platform), kExitCompleted);

  const Folder now = filesIn(dir);
  ASSERT_EQ(now.size(), 6u);
  EXPECT_GT(now.at("smith.kjq").size(), 2u * 16384);
  EXPECT_EQ(now.at("smith.kjq.bak"), kEarlierResult);
  EXPECT_EQ(now.at("smith.kjq.bak.log"), kEarlierLog);
  EXPECT_EQ(now.at("smith.DA1"), before.at("smith.DA1"));
  EXPECT_EQ(now.at("smith.DA4"), before.at("smith.DA4"));
  EXPECT_EQ(platform.afterPowerCut(), now);
}

TEST(ConversionRunDiskTest, AnErrorAtAnySystemCallLeavesTheFolderAsItWasOrTheRunComplete) {
  TemporaryDirectory dir;
  const OldDatabase database = marriedCouple();
  prepare(dir, database);
  WatchedFiles reference(dir.path() + "/");
  ASSERT_EQ(convert(dir, reference), kExitCompleted);
  const Folder complete = filesIn(dir);

  for (int n = 1; n <= reference.calls(); ++n) {
    SCOPED_TRACE(testing::Message() << "an error at call " << n);
    const Folder before = prepare(dir, database);
    WatchedFiles platform(dir.path() + "/");
    platform.failCall(n);
    const int status = convert(dir, platform);
    const Folder now = filesIn(dir);
    if (status == kExitCompleted) {
      EXPECT_EQ(now, complete);
      EXPECT_EQ(platform.afterPowerCut(), complete);
    } else {
      EXPECT_EQ(status, kExitPlatformError);
      // Only the folder's sync after the renames fails with the new pair in place.
      EXPECT_TRUE(now == before || now == complete);
    }
  }
}

}  // namespace
}  // namespace kjconv
