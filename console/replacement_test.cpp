/*
 * Runs the replacement of one target on an in-memory file system and compares the names and bytes
 * left behind with what should be there. The first tests follow a run without faults: create,
 * write, then commit or set aside. The last two arm a fault at the n-th change and repeat the run
 * on a fresh file system for each n; the commit loop ends at the first n for which the commit goes
 * through.
 */
#include "console/replacement.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/platform_error.h"
#include "testing/memory_file_system.h"

namespace kjconv {
namespace {

using Bytes = MemoryFileSystem::Bytes;

const Bytes kNew = {10, 20, 30, 40};

void writeNew(Replacement& result) {
  result.file().write(0, kNew);
}

TEST(ReplacementTest, WritesUnderATemporaryNameUntilTheCommit) {
  MemoryFileSystem files;
  Replacement result(files, "smith.kjq");
  writeNew(result);
  EXPECT_TRUE(result.pending());
  EXPECT_FALSE(files.exists("smith.kjq"));
  EXPECT_TRUE(result.file().path().starts_with("smith.kjq.tmp-")) << result.file().path();
  EXPECT_EQ(files.contents(result.file().path()), kNew);

  result.commit();

  EXPECT_EQ(result.keptEarlier(), std::nullopt);

  EXPECT_FALSE(result.pending());
  EXPECT_EQ(files.snapshot(), (std::map<std::string, Bytes>{{"smith.kjq", kNew}}));
}

TEST(ReplacementTest, KeepsAnEarlierTargetWithOtherBytesUnderTheFirstFreeBackupName) {
  struct Case {
    const char* what;
    std::map<std::string, Bytes> before;
    std::optional<std::string> kept;
  };
  const Bytes earlier = {1, 2, 3};
  // The whole contents are compared, so a shorter or longer file that shares the first bytes
  // counts as different. Backup names are tried in order: with .bak and .bak2 taken, n = 1 and n =
  // 2 are refused and .bak3 is used; with only .bak2 taken, n = 1 is free at once.
  const Case cases[] = {
      {"other bytes", {{"smith.kjq", earlier}}, "smith.kjq.bak"},
      {"the same bytes", {{"smith.kjq", kNew}}, std::nullopt},
      {"the new bytes and more", {{"smith.kjq", {10, 20, 30, 40, 0}}}, "smith.kjq.bak"},
      {"the first new bytes only", {{"smith.kjq", {10, 20, 30}}}, "smith.kjq.bak"},
      {"an empty file", {{"smith.kjq", {}}}, "smith.kjq.bak"},
      {".bak taken", {{"smith.kjq", earlier}, {"smith.kjq.bak", {7}}}, "smith.kjq.bak2"},
      {".bak and .bak2 taken",
       {{"smith.kjq", earlier}, {"smith.kjq.bak", {7}}, {"smith.kjq.bak2", {8}}},
       "smith.kjq.bak3"},
      {"only .bak2 taken", {{"smith.kjq", earlier}, {"smith.kjq.bak2", {8}}}, "smith.kjq.bak"},
      {"identical with .bak taken", {{"smith.kjq", kNew}, {"smith.kjq.bak", {7}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    for (const auto& [path, bytes] : c.before) {
      files.addFile(path, bytes);
    }
    Replacement result(files, "smith.kjq");
    writeNew(result);

    result.commit();

    EXPECT_EQ(result.keptEarlier(), c.kept);

    // Files already there must survive, occupied backup names included, so the expectation starts
    // from them, adds the kept copy and replaces the target.
    std::map<std::string, Bytes> expected = c.before;
    if (c.kept) {
      expected[*c.kept] = c.before.at("smith.kjq");
    }
    expected["smith.kjq"] = kNew;
    EXPECT_EQ(files.snapshot(), expected);
  }
}

TEST(ReplacementTest, SetAsideMovesTheNewBytesAndLeavesTheTarget) {
  MemoryFileSystem files;
  files.addFile("smith.kjq", {1, 2, 3});
  // Longer than the four new bytes, so an old tail would show if this file were overwritten in
  // place instead of replaced.
  files.addFile("smith.kjq.partial", {9, 9, 9, 9, 9, 9});
  Replacement result(files, "smith.kjq");
  writeNew(result);

  EXPECT_EQ(result.setAside("smith.kjq.partial"), "smith.kjq.partial");

  EXPECT_FALSE(result.pending());
  EXPECT_EQ(files.snapshot(),
            (std::map<std::string, Bytes>{{"smith.kjq", {1, 2, 3}}, {"smith.kjq.partial", kNew}}));
}

// With an earlier target that differs, and with none: whichever change fails, the target is
// its earlier self or the new file, never a part of it, and neither the earlier bytes nor the
// new ones are lost.
TEST(ReplacementTest, AFaultAtAnyStepOfTheCommitLosesNothing) {
  const Bytes earlier = {1, 2, 3};
  for (const bool hasEarlier : {true, false}) {
    bool completed = false;
    for (int n = 1; !completed; ++n) {
      ASSERT_LT(n, 100) << "the commit never gets past its faults";
      SCOPED_TRACE(testing::Message() << (hasEarlier ? "earlier target" : "no target")
                                      << ", change " << n << " fails");
      MemoryFileSystem files;
      if (hasEarlier) {
        files.addFile("smith.kjq", earlier);
      }
      const std::map<std::string, Bytes> before = files.snapshot();
      // Armed before the constructor runs, so that a low n can hit the creation of the temporary
      // file too.
      files.failChange(n);
      std::unique_ptr<Replacement> result;
      try {
        result = std::make_unique<Replacement>(files, "smith.kjq");
      } catch (const PlatformError&) {
        EXPECT_EQ(files.snapshot(), before);
        continue;
      }
      // Stays empty when the write itself fails, as the file set aside is then expected to hold
      // nothing.
      Bytes written;
      try {
        writeNew(*result);
        written = kNew;
        result->commit();
        completed = true;
      } catch (const PlatformError&) {
        // No longer pending means that the rename was done and the folder sync after it failed:
        // the new file is the target already, and nothing is left to set aside.
        if (result->pending()) {
          const std::string holder = result->setAside("smith.kjq.partial");
          EXPECT_EQ(holder, "smith.kjq.partial");
          EXPECT_EQ(files.contents(holder), written);
        }
      }

      if (!files.exists("smith.kjq")) {
        EXPECT_FALSE(hasEarlier);
      } else if (files.contents("smith.kjq") != kNew) {
        EXPECT_EQ(files.contents("smith.kjq"), earlier);
      } else if (hasEarlier) {
        EXPECT_EQ(files.contents("smith.kjq.bak"), earlier);
        EXPECT_EQ(result->keptEarlier(), "smith.kjq.bak");
      }
      if (completed) {
        EXPECT_EQ(files.contents("smith.kjq"), kNew);
      }
      for (const std::string& path : files.paths()) {
        EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path << " left behind";
      }
    }
  }
}

// A fault while setting aside leaves the new bytes where they got to, and says where.
TEST(ReplacementTest, AFaultAtAnyStepOfSettingAsideKeepsTheNewBytes) {
  // setAside() makes three calls in order: file sync, rename, folder sync. With n = 1 the error is
  // swallowed and the rename still goes ahead; with n = 2 the bytes stay under the temporary name,
  // which is returned; with n = 3 they are already under the new name.
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(testing::Message() << "change " << n << " fails");
    MemoryFileSystem files;
    files.addFile("smith.kjq", {1, 2, 3});
    Replacement result(files, "smith.kjq");
    writeNew(result);
    const int before = files.changes();
    files.failChange(n);

    const std::string holder = result.setAside("smith.kjq.partial");

    EXPECT_GE(files.changes(), before + n) << "the fault was never met";
    EXPECT_FALSE(result.pending());
    EXPECT_EQ(files.contents(holder), kNew);
    EXPECT_EQ(files.contents("smith.kjq"), (Bytes{1, 2, 3}));
    // The target and the one holder, whichever name it has: no second copy of the new bytes
    // remains.
    EXPECT_EQ(files.paths().size(), 2u);
  }
}

}  // namespace
}  // namespace kjconv
