#include "console/files/replacement.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/system/platform_error.h"
#include "testing/memory_file_system.h"

namespace kjconv {
namespace {

using Bytes = MemoryFileSystem::Bytes;
using Files = std::map<std::string, Bytes>;

const Bytes kResult = {10, 20, 30, 40};
const Bytes kLog = {'n', 'e', 'w', '\n'};
const Bytes kEarlier = {1, 2, 3};
const Bytes kEarlierLog = {'o', 'l', 'd', '\n'};

MemoryFileSystem withFiles(const Files& files) {
  MemoryFileSystem fileSystem;
  for (const auto& [path, bytes] : files) {
    fileSystem.addFile(path, bytes);
  }
  return fileSystem;
}

std::unique_ptr<Replacement> written(MemoryFileSystem& files) {
  auto pair = std::make_unique<Replacement>(files, "smith.kjq", "smith.kjq.tmp-");
  pair->result().write(0, kResult);
  pair->log().write(0, kLog);
  return pair;
}

TEST(ReplacementTest, WritesBothFilesUnderShortTemporaryNames) {
  MemoryFileSystem files;
  const std::unique_ptr<Replacement> pair = written(files);
  const std::vector<std::string> paths = files.paths();
  ASSERT_EQ(paths.size(), 2u);
  for (const std::string& path : paths) {
    EXPECT_TRUE(path.starts_with("smith.kjq.tmp-")) << path;
    EXPECT_EQ(path.size(), std::string("smith.kjq.tmp-").size() + 6) << path;
  }
  EXPECT_EQ(pair->finalNameOf(pair->result().path()), "smith.kjq");
  EXPECT_EQ(pair->finalNameOf(pair->log().path()), "smith.kjq.log");
  EXPECT_EQ(pair->finalNameOf("smith.DA1"), "smith.DA1");
  // The longest name it can give still fits when the target's name leaves 12 bytes.
  EXPECT_EQ(longestNameBeside("smith.kjq"), "smith.kjq.partial.log");
}

// What takes the place of what: the earlier result with other bytes and its log go to the
// first pair of backup names free for both; an identical earlier result keeps its place and
// only the log is replaced; a stale partial pair goes.
TEST(ReplacementTest, PutsThePairInPlaceAndKeepsWhatItReplaces) {
  struct Case {
    const char* what;
    Files before;
    Files after;  // besides smith.kjq and smith.kjq.log, which hold the new pair
    std::optional<std::string> keptResult;
    std::optional<std::string> keptLog;
    bool resultUnchanged;
  };
  const Case cases[] = {
      {"nothing earlier", {}, {}, std::nullopt, std::nullopt, false},
      {"an earlier result with its log",
       {{"smith.kjq", kEarlier}, {"smith.kjq.log", kEarlierLog}},
       {{"smith.kjq.bak", kEarlier}, {"smith.kjq.bak.log", kEarlierLog}},
       "smith.kjq.bak",
       "smith.kjq.bak.log",
       false},
      {"an earlier result without a log",
       {{"smith.kjq", kEarlier}},
       {{"smith.kjq.bak", kEarlier}},
       "smith.kjq.bak",
       std::nullopt,
       false},
      {"an earlier log without a result",
       {{"smith.kjq.log", kEarlierLog}},
       {{"smith.kjq.bak.log", kEarlierLog}},
       std::nullopt,
       "smith.kjq.bak.log",
       false},
      {"an earlier result with the same bytes",
       {{"smith.kjq", kResult}, {"smith.kjq.log", kEarlierLog}},
       {},
       std::nullopt,
       std::nullopt,
       true},
      {"the same bytes and more",
       {{"smith.kjq", {10, 20, 30, 40, 0}}},
       {{"smith.kjq.bak", {10, 20, 30, 40, 0}}},
       "smith.kjq.bak",
       std::nullopt,
       false},
      {".bak taken, and .bak2.log alone",
       {{"smith.kjq", kEarlier},
        {"smith.kjq.log", kEarlierLog},
        {"smith.kjq.bak", {7}},
        {"smith.kjq.bak2.log", {8}}},
       {{"smith.kjq.bak", {7}},
        {"smith.kjq.bak2.log", {8}},
        {"smith.kjq.bak3", kEarlier},
        {"smith.kjq.bak3.log", kEarlierLog}},
       "smith.kjq.bak3",
       "smith.kjq.bak3.log",
       false},
      {"only .bak2 taken",
       {{"smith.kjq", kEarlier}, {"smith.kjq.bak2", {8}}},
       {{"smith.kjq.bak", kEarlier}, {"smith.kjq.bak2", {8}}},
       "smith.kjq.bak",
       std::nullopt,
       false},
      {"a stale partial pair",
       {{"smith.kjq.partial", {5}}, {"smith.kjq.partial.log", {6}}},
       {},
       std::nullopt,
       std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files = withFiles(c.before);
    const std::unique_ptr<Replacement> pair = written(files);

    const Replacement::Committed committed = pair->commit();

    EXPECT_TRUE(pair->inPlace());
    EXPECT_EQ(committed.keptResult, c.keptResult);
    EXPECT_EQ(committed.keptLog, c.keptLog);
    EXPECT_EQ(committed.resultUnchanged, c.resultUnchanged);
    Files expected = c.after;
    expected["smith.kjq"] = kResult;
    expected["smith.kjq.log"] = kLog;
    EXPECT_EQ(files.snapshot(), expected);
    // A backup is the earlier file, never another name of the new one.
    if (c.keptResult) {
      EXPECT_FALSE(files.sameFile(*c.keptResult, "smith.kjq"));
    }
    std::vector<std::string> removed;
    if (c.before.count("smith.kjq.partial") != 0) {
      removed = {"smith.kjq.partial.log", "smith.kjq.partial"};
    }
    EXPECT_EQ(committed.removedPartial, removed);
  }
}

// Whichever call of the commit fails, every name is back as it was and neither file of the
// pair is left; only a failing folder sync at the very end leaves the pair in place. That holds
// too where a rename cannot replace an open file (Windows), as the new result is open when its
// name must be given back to the earlier one.
TEST(ReplacementTest, AFaultAtAnyCallOfTheCommitPutsEveryNameBack) {
  const Files setups[] = {
      {},
      {{"smith.kjq", kEarlier}, {"smith.kjq.log", kEarlierLog}},
      {{"smith.kjq.log", kEarlierLog}, {"smith.kjq.partial", {5}}},
      {{"smith.kjq", kResult}, {"smith.kjq.log", kEarlierLog}},
  };
  for (const bool openFilesStay : {false, true}) {
    for (const Files& before : setups) {
      bool completed = false;
      for (int n = 1; !completed; ++n) {
        ASSERT_LT(n, 100) << "the commit never gets past its faults";
        SCOPED_TRACE(testing::Message() << before.size() << " files before, call " << n << " fails"
                                        << (openFilesStay ? ", open files not replaced" : ""));
        MemoryFileSystem files = withFiles(before);
        if (openFilesStay) {
          files.refuseReplacingOpenFiles();
        }
        const std::unique_ptr<Replacement> pair = written(files);
        files.failCall(n);
        try {
          pair->commit();
          completed = true;
          continue;
        } catch (const PlatformError&) {
        }
        if (pair->inPlace()) {
          // Only the folder's sync was left, and no later call can fail.
          EXPECT_EQ(files.contents("smith.kjq"), kResult);
          EXPECT_EQ(files.contents("smith.kjq.log"), kLog);
          continue;
        }
        pair->discard();
        EXPECT_EQ(files.snapshot(), before);
      }
    }
  }
}

TEST(ReplacementTest, SetAsideMovesThePairToThePartialNamesOrRemovesIt) {
  const Files before = {{"smith.kjq", kEarlier},
                        {"smith.kjq.log", kEarlierLog},
                        {"smith.kjq.partial", {5}},
                        {"smith.kjq.partial.log", {6}}};
  {
    MemoryFileSystem files = withFiles(before);
    const std::unique_ptr<Replacement> pair = written(files);
    EXPECT_TRUE(pair->setAside());
    Files expected = before;
    expected["smith.kjq.partial"] = kResult;
    expected["smith.kjq.partial.log"] = kLog;
    EXPECT_EQ(files.snapshot(), expected);
  }
  // A fault on the way keeps neither: a partial pair is whole or not there, and the result and
  // its log are never touched.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(testing::Message() << "call " << n << " fails");
    MemoryFileSystem files = withFiles(before);
    const std::unique_ptr<Replacement> pair = written(files);
    files.failCall(n);
    const bool kept = pair->setAside();
    EXPECT_EQ(kept, files.contents("smith.kjq.partial") == kResult);
    EXPECT_EQ(files.contents("smith.kjq"), kEarlier);
    EXPECT_EQ(files.contents("smith.kjq.log"), kEarlierLog);
    if (files.exists("smith.kjq.partial.log")) {
      EXPECT_EQ(files.contents("smith.kjq.partial.log"), kept ? kLog : Bytes{6});
    }
    for (const std::string& path : files.paths()) {
      EXPECT_FALSE(path.starts_with("smith.kjq.tmp-")) << path << " left behind";
    }
  }
}

TEST(ReplacementTest, TheLeftoversOfKilledRunsAreExactlyTheirTemporaryNames) {
  const Files before = {
      {"smith.kjq.tmp-Ab12cZ", {1}},  // removed: the prefix and six letters or digits
      {"smith.kjq.tmp-TTTTT9", {1}},  // removed
      {"SMITH.kjq.tmp-Ab12cZ", {2}},  // another database's
      {"smith.kjq.tmp-Ab12c", {3}},   // five characters
      {"smith.kjq.tmp-Ab12cZ9", {4}},    {"smith.kjq.tmp-Ab1.cZ", {5}},
      {"smith.kjq.kjq.tmp-Ab12cZ", {6}}, {"smith.kjq", {7}},
  };
  MemoryFileSystem files = withFiles(before);

  EXPECT_EQ(Replacement::removeLeftovers(files, "smith.kjq.tmp-"),
            (std::vector<std::string>{"smith.kjq.tmp-Ab12cZ", "smith.kjq.tmp-TTTTT9"}));

  Files expected = before;
  expected.erase("smith.kjq.tmp-Ab12cZ");
  expected.erase("smith.kjq.tmp-TTTTT9");
  EXPECT_EQ(files.snapshot(), expected);
}

}  // namespace
}  // namespace kjconv
