// The disk file system over the Windows part of the file calls, on a real folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/files/disk_file_system.h"
#include "console/files/replacement.h"
#include "console/system/platform_error.h"
#include "testing/temporary_directory.h"

namespace kjconv {
namespace {

using Bytes = std::vector<uint8_t>;

// A handle on `path` that another program might hold: it lets others read and write the file
// but not remove or rename it.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path)
      : handle_(::CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
  ~HeldOpen() { ::CloseHandle(handle_); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(DiskFileSystemWindowsTest, WritesReadBackAcrossPagesAndStayAfterTheSync) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  Bytes all(100000);
  for (size_t i = 0; i < all.size(); ++i) {
    all[i] = static_cast<uint8_t>(i * 7 + i / 109);
  }
  {
    std::unique_ptr<File> file = files.createNew(dir / "new.kjq");
    ASSERT_TRUE(file);
    file->write(0, std::span(all).first(50000));
    file->write(50000, std::span(all).subspan(50000));
    file->sync();
    EXPECT_EQ(file->length(), 100000);
  }
  EXPECT_EQ(readWholeFile(dir / "new.kjq"), all);
  const std::unique_ptr<File> read = files.openForReading(dir / "NEW.KJQ");
  Bytes back(10);
  EXPECT_EQ(read->read(99995, back), 5u);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 5), Bytes(all.end() - 5, all.end()));
  EXPECT_FALSE(files.createNew(dir / "new.kjq")) << "an existing file is never replaced";
}

// A device's reserved name (NUL, CON) and a folder open without error on Windows; neither is a
// file of a database.
TEST(DiskFileSystemWindowsTest, OnlyADiskFileOpensForReading) {
  TemporaryDirectory dir;
  std::filesystem::create_directory(dir / "folder.DA1");
  DiskFileSystem files;
  const struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"NUL", "Not a regular file"},
      {dir / "NUL.DA1", "Not a regular file"},
      {dir / "folder.DA1", "Is a directory"},
      {dir / "missing.DA1", "No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      files.openForReading(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.error(), c.error) << c.path;
      EXPECT_EQ(e.file(), c.path);
    }
  }
  // The console's name is refused too, by the system or as a device.
  EXPECT_THROW(files.openForReading("CON"), PlatformError);
  EXPECT_THROW(files.createNew(dir / "NUL.kjq"), PlatformError);
}

TEST(DiskFileSystemWindowsTest, OnlyOneOpeningHoldsTheLockAndTheFileStaysReadable) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.DA1", {1, 2, 3});
  DiskFileSystem files;
  const std::unique_ptr<File> first = files.openForReading(dir / "smith.DA1");
  const std::unique_ptr<File> second = files.openForReading(dir / "SMITH.DA1");
  EXPECT_TRUE(first->tryLock());
  EXPECT_FALSE(second->tryLock());
  // The lock lies far past the end: the file's bytes stay readable to everybody.
  EXPECT_EQ(files.openForReading(dir / "smith.DA1")->length(), 3);
  EXPECT_EQ(readWholeFile(dir / "smith.DA1"), (Bytes{1, 2, 3}));
}

TEST(DiskFileSystemWindowsTest, RemovesOnlyTheSameFileWhileItIsStillEmpty) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  writeWholeFile(dir / "empty.DA1", {});
  std::unique_ptr<File> grown = files.openForReading(dir / "empty.DA1");
  writeWholeFile(dir / "empty.DA1", {1});
  EXPECT_FALSE(files.removeIfStillEmpty(dir / "empty.DA1", *grown));
  EXPECT_TRUE(std::filesystem::exists(dir / "empty.DA1"));

  writeWholeFile(dir / "other.DA1", {});
  const std::unique_ptr<File> other = files.openForReading(dir / "other.DA1");
  EXPECT_FALSE(files.removeIfStillEmpty(dir / "empty.DA1", *other)) << "another file";

  grown.reset();
  writeWholeFile(dir / "empty.DA1", {});
  std::unique_ptr<File> empty = files.openForReading(dir / "empty.DA1");
  EXPECT_TRUE(files.removeIfStillEmpty(dir / "empty.DA1", *empty));
  // Removed through the checked handle, the name goes once the file is closed.
  empty.reset();
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.DA1"));
}

// A file this run holds open itself can be renamed and replaced, as on POSIX systems; a target
// that another program holds open without sharing its removal cannot: that is an error, and the
// earlier file is as it was.
TEST(DiskFileSystemWindowsTest, ARenameReplacesOnlyATargetNobodyElseHolds) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  writeWholeFile(dir / "smith.kjq", {4, 5, 6});
  std::unique_ptr<File> written = files.createTemporary(dir / "smith.kjq.tmp-", dir / "smith.kjq");
  const std::string temporary = written->path();
  written->write(0, Bytes{7});
  written->sync();
  {
    const HeldOpen held(dir / "smith.kjq");
    ASSERT_TRUE(held.isOpen());
    EXPECT_THROW(files.rename(temporary, dir / "smith.kjq"), PlatformError);
    EXPECT_EQ(readWholeFile(dir / "smith.kjq"), (Bytes{4, 5, 6}));
  }
  files.rename(temporary, dir / "smith.kjq");
  EXPECT_EQ(readWholeFile(dir / "smith.kjq"), (Bytes{7}));
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

// The pair's commit over a result another program holds open: the error is told, the earlier
// result and log stay under their names, no backup name is left, and nothing of the run stays.
TEST(DiskFileSystemWindowsTest, ACommitOverAResultHeldOpenKeepsTheEarlierPair) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  writeWholeFile(dir / "smith.kjq", {4, 5, 6});
  writeWholeFile(dir / "smith.kjq.log", {'o', 'l', 'd'});
  const HeldOpen held(dir / "smith.kjq");
  ASSERT_TRUE(held.isOpen());
  {
    Replacement pair(files, dir / "smith.kjq", dir / "smith.kjq.tmp-");
    pair.result().write(0, Bytes{7, 8});
    pair.log().write(0, Bytes{'n', 'e', 'w'});
    EXPECT_THROW(pair.commit(), PlatformError);
    EXPECT_TRUE(pair.discarded());
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"smith.kjq", "smith.kjq.log"}));
  EXPECT_EQ(readWholeFile(dir / "smith.kjq"), (Bytes{4, 5, 6}));
  EXPECT_EQ(readWholeFile(dir / "smith.kjq.log"), (Bytes{'o', 'l', 'd'}));
}

// Names longer than the 260 characters of a plain Windows path are given to the system from
// the root, so that every name a run makes can be made.
TEST(DiskFileSystemWindowsTest, PathsLongerThanThePlainLimitWork) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  const std::string folder = dir / std::string(200, 'f');
  std::filesystem::create_directory(folder);
  const std::string path = folder + "\\" + std::string(200, 'n') + ".kjq";
  ASSERT_GT(path.size(), 400u);
  std::unique_ptr<File> file = files.createNew(path);
  ASSERT_TRUE(file);
  file->write(0, Bytes{1, 2});
  file->sync();
  file.reset();
  EXPECT_TRUE(files.entryExists(path));
  EXPECT_EQ(files.openForReading(path)->length(), 2);
  files.rename(path, path + ".bak");
  EXPECT_TRUE(files.remove(path + ".bak"));
  EXPECT_FALSE(files.entryExists(path + ".bak"));
}

TEST(DiskFileSystemWindowsTest, ListsAFolderAndTellsItsFullPathAndFreeSpace) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  writeWholeFile(dir / "SMITH.DA1", {1});
  std::filesystem::create_directory(dir / "sub");
  std::vector<FolderEntry> entries = files.listFolder(dir.path() + "\\");
  std::erase_if(entries, [](const FolderEntry& e) { return e.name == "." || e.name == ".."; });
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  EXPECT_EQ(entries, (std::vector<FolderEntry>{{"SMITH.DA1", false}, {"sub", true}}));
  // Windows finds the name in any case itself; the entry goes by the name its folder holds.
  EXPECT_EQ(files.findFile(dir.path() + "\\smith.da1"), dir.path() + "\\SMITH.DA1");
  const std::string full = files.fullPath(dir.path() + "\\sub\\..\\SMITH.DA1");
  EXPECT_EQ(full, std::filesystem::path(dir.path()).make_preferred().string() + "\\SMITH.DA1");
  EXPECT_GT(files.freeSpace(dir.path() + "\\").value_or(0), 0);
  EXPECT_TRUE(files.folderExists(dir.path() + "\\sub\\"));
  EXPECT_FALSE(files.folderExists(dir.path() + "\\none\\"));
  EXPECT_FALSE(files.whyNoNewEntries(dir.path() + "\\"));
  EXPECT_THROW(files.listFolder(dir.path() + "\\none\\"), PlatformError);
}

}  // namespace
}  // namespace kjconv
