/*
 * Runs DiskFileSystem over the system's own file calls, in a new temporary directory for each
 * test. The first tests follow data through the page cache to the disk and back, comparing with
 * readWholeFile after sync(). The others pin down how entries are treated: links, FIFOs, folders
 * and devices, names already taken, files swapped between opening and removal, locks and
 * permissions. They also fix how failure is told, which differs by call: null or false for a taken
 * name, an empty optional for a missing folder, and a PlatformError naming the path for the rest.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/files/disk_file_system.h"
#include "console/system/platform_error.h"
#include "testing/temporary_directory.h"

namespace kjconv {
namespace {

using Bytes = std::vector<uint8_t>;

// Has to equal the page size of the cache, or the reads and writes meant to cross a boundary no
// longer do.
constexpr int kPage = 1 << 14;

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes readAt(File& file, int64_t offset, size_t count) {
  // Filled with a value other than zero, so that bytes counted by read() but never stored are not
  // mistaken for the zeros of a gap.
  Bytes out(count, 0xee);
  out.resize(file.read(offset, out));
  return out;
}

// 400 records of 109 bytes: 43 600 bytes, with records 151 and 301 straddling the page
// boundaries at 16 384 and 32 768.
constexpr int kRecordLength = 109;
constexpr int kRecords = 400;

Bytes recordPattern() {
  Bytes all(kRecords * kRecordLength);
  for (size_t i = 0; i < all.size(); ++i) {
    // The second term shifts the pattern by one from each record to the next; without it the bytes
    // would repeat every 256, and pages, whose size is a multiple of 256, would all look alike.
    all[i] = static_cast<uint8_t>(i * 7 + i / kRecordLength);
  }
  return all;
}

TEST(DiskFileSystemTest, RecordsReadBackBeforeAndAfterSyncAcrossPages) {
  TemporaryDirectory dir;
  const Bytes all = recordPattern();
  DiskFileSystem files;
  std::unique_ptr<File> file = files.createNew(dir / "new.kjq");
  for (int r = 1; r <= kRecords; ++r) {
    writeRecord(*file, r, std::span(all).subspan((r - 1) * kRecordLength, kRecordLength));
  }
  EXPECT_EQ(file->length(), kRecords * kRecordLength);
  // The first and last records, the two that straddle a page boundary and the neighbours of record
  // 151, where a wrongly split write would do damage.
  for (int r : {1, 150, 151, 152, 301, 400}) {
    Bytes record(kRecordLength);
    readRecord(*file, r, record);
    EXPECT_EQ(record, Bytes(all.begin() + (r - 1) * kRecordLength, all.begin() + r * kRecordLength))
        << "record " << r << " before sync";
  }
  EXPECT_EQ(readAt(*file, 100, 2 * kPage + 5),
            Bytes(all.begin() + 100, all.begin() + 100 + 2 * kPage + 5));
  // The comparison with the disk has to wait for this, as changed pages may until then exist in
  // memory alone.
  file->sync();
  EXPECT_EQ(readWholeFile(dir / "new.kjq"), all);

  std::unique_ptr<File> again = files.openForReading(dir / "new.kjq");
  EXPECT_EQ(again->length(), kRecords * kRecordLength);
  // Three bytes on either side of offset 16 384. The file is now held in one piece, so a page
  // boundary must make no difference.
  EXPECT_EQ(readAt(*again, kPage - 3, 6), Bytes(all.begin() + kPage - 3, all.begin() + kPage + 3));
  EXPECT_EQ(readAt(*again, 0, all.size() + 50), all);
  // Ten bytes asked for with two left: the read is cut to two.
  EXPECT_EQ(readAt(*again, static_cast<int64_t>(all.size()) - 2, 10),
            Bytes(all.end() - 2, all.end()));
  EXPECT_EQ(readAt(*again, static_cast<int64_t>(all.size()), 10), Bytes{});
  EXPECT_EQ(readAt(*again, 100000, 10), Bytes{});
}

TEST(DiskFileSystemTest, WritePastTheEndLeavesZerosBetween) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  std::unique_ptr<File> file = files.createNew(dir / "f");
  file->write(0, text("abc"));
  // Offset 40 000 lies in the third page, which starts at 32 768. The second page is never written
  // to, yet has to come out as zeros.
  file->write(40000, text("xyz"));  // two pages further on
  Bytes expected(40003, 0);
  std::copy_n("abc", 3, expected.begin());
  std::copy_n("xyz", 3, expected.begin() + 40000);
  EXPECT_EQ(file->length(), 40003);
  EXPECT_EQ(readAt(*file, 0, 50000), expected);
  file->sync();
  EXPECT_EQ(readWholeFile(dir / "f"), expected);
}

TEST(DiskFileSystemTest, AFileLargerThanThePagesKeptInMemoryReadsBackWhole) {
  // 6 MiB, more than the 4 MiB of pages a file keeps; written in order, then patched.
  TemporaryDirectory dir;
  DiskFileSystem files;
  std::unique_ptr<File> file = files.createNew(dir / "large.log");
  Bytes all(6 << 20);
  for (size_t i = 0; i < all.size(); ++i) {
    // Page starts differ thanks to the second term: byte 0 is 0, and byte 16 384 is 0 + 4, since
    // 16 384 * 13 is a multiple of 256. A page put back in the wrong place is therefore noticed.
    all[i] = static_cast<uint8_t>(i * 13 + i / 4093);
  }
  // Pieces of 1000 bytes do not divide a page evenly, so some writes cross from one page to the
  // next. The last piece is 456 bytes.
  for (size_t at = 0; at < all.size(); at += 1000) {
    file->write(static_cast<int64_t>(at),
                std::span(all).subspan(at, std::min<size_t>(1000, all.size() - at)));
  }
  // Near the start, in the middle and near the end. A page that has left memory has to be read
  // back before one byte of it is changed, or the bytes around the patch would be lost.
  for (const size_t at : {size_t{5}, size_t{3 << 20}, all.size() - 7}) {
    all[at] = 'p';
    file->write(static_cast<int64_t>(at), text("p"));
  }
  // Reads more than memory keeps, so it has to join pages on disk with changed ones not yet
  // written back.
  EXPECT_EQ(readAt(*file, 0, all.size()), all);
  file->sync();
  EXPECT_EQ(readWholeFile(dir / "large.log"), all);
}

TEST(DiskFileSystemTest, CreateNewNeverReplacesOrFollowsAnEntry) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "old.kjq", text("earlier"));
  writeWholeFile(dir / "smith.DA4", text("names"));
  std::filesystem::create_symlink(dir / "smith.DA4", dir / "link.kjq");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.kjq");
  DiskFileSystem files;
  // A name already taken gives null, not an exception, whether it belongs to a file, a link to a
  // file or a link to nothing.
  for (const char* name : {"old.kjq", "link.kjq", "dangling.kjq"}) {
    EXPECT_EQ(files.createNew(dir / name), nullptr) << name;
  }
  EXPECT_EQ(readWholeFile(dir / "old.kjq"), text("earlier"));
  EXPECT_EQ(readWholeFile(dir / "smith.DA4"), text("names"));
  // Following the dangling link would have created its target.
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

  std::unique_ptr<File> file = files.createNew(dir / "new.kjq");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->length(), 0);
}

TEST(DiskFileSystemTest, AFileOpenedForReadingIsReadAtItsOpening) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "old.DA1", text("old bytes"));
  DiskFileSystem files;
  std::unique_ptr<File> file = files.openForReading(dir / "old.DA1");
  // The second argument limits the bytes taken into memory, not the length reported.
  std::unique_ptr<File> limited = files.openForReading(dir / "old.DA1", 3);
  // Changes the file after both openings. If reading were put off until read() is called, the new
  // bytes would show below.
  writeWholeFile(dir / "old.DA1", text("new"));

  EXPECT_EQ(readAt(*file, 0, 20), text("old bytes"));
  EXPECT_EQ(file->length(), 9);
  EXPECT_EQ(readAt(*limited, 0, 20), text("old"));  // nothing read past the limit
  EXPECT_EQ(limited->length(), 9);
  try {
    file->write(0, text("new"));
    ADD_FAILURE() << "write accepted";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.file(), dir / "old.DA1");
  }
  EXPECT_EQ(readWholeFile(dir / "old.DA1"), text("new"));
}

TEST(DiskFileSystemTest, OnlyARegularFileOpensForReading) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "real.DA1", text("abc"));
  std::filesystem::create_symlink(dir / "real.DA1", dir / "link.DA1");
  std::filesystem::create_directory(dir / "folder.DA1");
  // Opening a FIFO for reading normally blocks until there is a writer, so a mistake here would
  // show as a test that hangs.
  ASSERT_EQ(::mkfifo((dir / "fifo.DA1").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", dir / "device.DA1");
  DiskFileSystem files;

  // A link to a regular file is accepted; what counts is the file it leads to.
  EXPECT_EQ(readAt(*files.openForReading(dir / "link.DA1"), 0, 10), text("abc"));
  const struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"folder.DA1", "Is a directory"},
      {"fifo.DA1", "Not a regular file"},  // refused at once, without waiting for a writer
      {"device.DA1", "Not a regular file"},
  };
  for (const Case& c : cases) {
    try {
      files.openForReading(dir / c.name);
      ADD_FAILURE() << "opened " << c.name;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.file(), dir / c.name);
      // The texts are compared exactly, so changing the wording of these errors breaks this test.
      EXPECT_EQ(e.error(), c.error);
    }
  }
}

TEST(DiskFileSystemTest, RemovesOnlyTheSameFileWhileItIsStillEmpty) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  const std::string path = dir / "smith.da1";
  struct Case {
    const char* name;
    // Runs between the opening and the removal, in place of another program that touches the path
    // at that moment.
    std::function<void()> meanwhile;
    bool removed;
  };
  const Case cases[] = {
      {"unchanged", [] {}, true},
      {"written to", [&] { writeWholeFile(path, text("data")); }, false},
      {"another file put in its place",
       [&] {
         // The first file is still held open by `file` in the loop, so the system cannot give its
         // inode to the replacement; the two stay distinguishable although both are empty and
         // share a path.
         std::filesystem::remove(path);
         writeWholeFile(path, {});
       },
       false},
  };
  for (const Case& c : cases) {
    writeWholeFile(path, {});
    std::unique_ptr<File> file = files.openForReading(path);
    c.meanwhile();
    // Removal needs both conditions: the file at the path is the one opened, and it is still
    // empty. The second case breaks the one, the third the other.
    EXPECT_EQ(files.removeIfStillEmpty(path, *file), c.removed) << c.name;
    EXPECT_EQ(std::filesystem::exists(path), !c.removed) << c.name;
    // Clears what a case left, and after the last case frees the name for the link made below.
    std::filesystem::remove(path);
  }

  // A link is opened through, but only the file itself would be removed.
  writeWholeFile(dir / "empty", {});
  std::filesystem::create_symlink(dir / "empty", path);
  std::unique_ptr<File> file = files.openForReading(path);
  // The identity noted at the opening is that of `empty`, while the entry at the path is the link,
  // so they do not match and neither is removed.
  EXPECT_FALSE(files.removeIfStillEmpty(path, *file));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_TRUE(std::filesystem::exists(dir / "empty"));
}

TEST(DiskFileSystemTest, RenameAndASecondNameTakeLinksAsTheyAre) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.DA4", text("names"));
  std::filesystem::create_symlink(dir / "smith.DA4", dir / "smith.kjq");
  writeWholeFile(dir / "new", text("records"));
  DiskFileSystem files;

  // The second name is given to the link itself. Had the link been followed, smith.kjq.bak would
  // be a regular file and the is_symlink check below would fail.
  EXPECT_TRUE(files.keepAlsoAs(dir / "smith.kjq", dir / "smith.kjq.bak"));
  // The name is taken by the first call, so the second reports false and leaves it alone.
  EXPECT_FALSE(files.keepAlsoAs(dir / "smith.kjq", dir / "smith.kjq.bak"));
  // Replaces the link, not the file it leads to: smith.DA4 has to keep its bytes.
  files.rename(dir / "new", dir / "smith.kjq");

  EXPECT_EQ(readWholeFile(dir / "smith.kjq"), text("records"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "smith.kjq"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "smith.kjq.bak"));
  EXPECT_EQ(readWholeFile(dir / "smith.DA4"), text("names"));
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
}

TEST(DiskFileSystemTest, RemoveTakesALinkAsItIsAndTellsWhenThereIsNone) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.DA4", text("names"));
  std::filesystem::create_symlink(dir / "smith.DA4", dir / "smith.kjq.tmp-Ab12cZ");
  std::filesystem::create_directory(dir / "folder");
  DiskFileSystem files;

  EXPECT_TRUE(files.remove(dir / "smith.kjq.tmp-Ab12cZ"));
  // The first call took the entry away; removing what is not there is told by false, not by an
  // exception.
  EXPECT_FALSE(files.remove(dir / "smith.kjq.tmp-Ab12cZ"));
  EXPECT_EQ(readWholeFile(dir / "smith.DA4"), text("names"));
  // Unlike a missing entry, a folder is an error, and it has to survive the attempt.
  EXPECT_THROW(files.remove(dir / "folder"), PlatformError);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(DiskFileSystemTest, FreeSpaceIsToldForAFolderThatExists) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  // Folders are passed with a trailing slash, the form in which a path joins directly to a file
  // name.
  const std::optional<int64_t> free = files.freeSpace(dir.path() + "/");
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0);
  // A missing folder gives an empty optional instead of an exception.
  EXPECT_FALSE(files.freeSpace(dir / "missing/"));
}

// A folder is missing only when the system says there is none; whether new entries can be
// made in it is asked for the user the process runs as, whom write permission binds unless it
// is root.
TEST(DiskFileSystemTest, TellsWhetherAFolderExistsAndTakesNewEntries) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  writeWholeFile(dir / "file", text("x"));
  std::filesystem::create_directory(dir / "folder");
  // The empty string stands for the current directory, which is what remains of a path without a
  // slash.
  EXPECT_TRUE(files.folderExists(""));
  EXPECT_TRUE(files.folderExists(dir / "folder/"));
  EXPECT_FALSE(files.folderExists(dir / "missing/"));
  EXPECT_FALSE(files.folderExists(dir / "missing/below/"));
  // There is an entry of that name, but it is a regular file and so not a folder.
  EXPECT_FALSE(files.folderExists(dir / "file/"));

  EXPECT_EQ(files.whyNoNewEntries(dir / "folder/"), std::nullopt);
  // Read and search permission without write: the folder still exists and can be listed, but
  // nothing can be created in it.
  std::filesystem::permissions(
      dir / "folder", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root is not bound by the permission bits, so the refusal can be checked only for other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(files.whyNoNewEntries(dir / "folder/"), "Permission denied");
  }
  std::filesystem::permissions(dir / "folder", std::filesystem::perms::owner_all);
}

TEST(DiskFileSystemTest, TemporaryFilesAreNewAndTakeTheReplacedFilesPermissions) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.kjq", text("earlier"));
  std::filesystem::permissions(
      dir / "smith.kjq", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  DiskFileSystem files;
  std::unique_ptr<File> first = files.createTemporary(dir / "smith.kjq.tmp-", dir / "smith.kjq");
  // The file to take permissions from does not exist here; a temporary file has to be created all
  // the same, as when there is nothing to replace.
  std::unique_ptr<File> second = files.createTemporary(dir / "smith.kjq.tmp-", dir / "none");

  // Both calls had the same prefix, so the part that follows it has to make the names unique.
  EXPECT_NE(first->path(), second->path());
  EXPECT_TRUE(first->path().starts_with(dir / "smith.kjq.tmp-"));
  EXPECT_EQ(std::filesystem::status(first->path()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(readWholeFile(dir / "smith.kjq"), text("earlier"));
}

TEST(DiskFileSystemTest, ComparesARegularFileOnlyWhenItIsOneItself) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.kjq", text("earlier"));
  std::filesystem::create_symlink(dir / "smith.kjq", dir / "link.kjq");
  ASSERT_EQ(::mkfifo((dir / "fifo.kjq").c_str(), 0600), 0);
  DiskFileSystem files;
  std::unique_ptr<File> same = files.createNew(dir / "same");
  // Deliberately not synced: the comparison reads through the File, so it has to see bytes that
  // may still be in memory alone.
  same->write(0, text("earlier"));
  std::unique_ptr<File> longer = files.createNew(dir / "longer");
  longer->write(0, text("earlier!"));
  std::unique_ptr<File> other = files.createNew(dir / "other");
  // Same length as the original and different only in the last letter, so comparing lengths or the
  // first bytes does not settle it.
  other->write(0, text("earlieR"));
  EXPECT_TRUE(files.holdsSameBytes(dir / "smith.kjq", *same));
  EXPECT_FALSE(files.holdsSameBytes(dir / "smith.kjq", *longer));
  EXPECT_FALSE(files.holdsSameBytes(dir / "smith.kjq", *other));
  EXPECT_FALSE(files.holdsSameBytes(dir / "link.kjq", *same));  // a link, not the file
  EXPECT_FALSE(files.holdsSameBytes(dir / "fifo.kjq", *same));  // without waiting for a writer
  EXPECT_FALSE(files.holdsSameBytes(dir / "none.kjq", *same));

  // Files larger than one piece of the comparison, differing only in their last byte.
  Bytes large(200000, 'x');
  writeWholeFile(dir / "large", large);
  std::unique_ptr<File> copy = files.createNew(dir / "copy");
  copy->write(0, large);
  EXPECT_TRUE(files.holdsSameBytes(dir / "large", *copy));
  // Changes byte 199 999, which falls in the fourth piece of 65 536 bytes, so the comparison has
  // to go on to the end of the file.
  copy->write(199999, text("y"));
  EXPECT_FALSE(files.holdsSameBytes(dir / "large", *copy));
}

TEST(DiskFileSystemTest, OnlyOneOpeningHoldsTheLock) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.DA1", text("abc"));
  DiskFileSystem files;
  std::unique_ptr<File> first = files.openForReading(dir / "smith.DA1");
  EXPECT_TRUE(first->tryLock());
  // Both openings belong to one process, so the lock has to be tied to the opening. A lock owned
  // by the process would be granted again here.
  EXPECT_FALSE(files.openForReading(dir / "smith.DA1")->tryLock());
  // Destroying the File closes it, which gives up the lock; there is no separate call to unlock.
  first.reset();
  EXPECT_TRUE(files.openForReading(dir / "smith.DA1")->tryLock());
}

TEST(DiskFileSystemTest, NameWithANulByteIsRefusedAndTouchesNoOtherFile) {
  // Cut short at the NUL byte, the name would denote the file "smith".
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith", text("keep"));
  DiskFileSystem files;
  // Ten characters counting the NUL. Without the length the string would end after "smith" and the
  // test would check an ordinary name.
  const std::string name = dir / std::string("smith\0.kjq", 10);
  EXPECT_THROW(files.createNew(name), PlatformError);
  EXPECT_THROW(files.openForReading(name), PlatformError);
  EXPECT_THROW(files.rename(dir / "smith", name), PlatformError);
  // Cut short, the second name would be that of the file itself and look merely taken; an
  // exception is required, not false.
  EXPECT_THROW(files.keepAlsoAs(dir / "smith", name), PlatformError);
  EXPECT_EQ(readWholeFile(dir / "smith"), text("keep"));
}

TEST(DiskFileSystemTest, MissingFilesAndDirectoriesArePlatformErrorsNamingTheFile) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  const std::string missingFile = dir / "none.DA1";
  const std::string inMissingDirectory = dir / "none/new.kjq";
  try {
    files.openForReading(missingFile);
    ADD_FAILURE() << "opened a missing file";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.file(), missingFile);
    EXPECT_FALSE(e.error().empty());
  }
  try {
    // A missing directory throws, whereas a name that is already taken gives null.
    files.createNew(inMissingDirectory);
    ADD_FAILURE() << "created a file in a missing directory";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.file(), inMissingDirectory);
  }
  EXPECT_FALSE(std::filesystem::exists(missingFile));
}

// A folder's entries with whether each is a folder, a link counting as what it leads to.
TEST(DiskFileSystemTest, ListsAFoldersEntriesAndWhichAreFolders) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  std::filesystem::create_directory(dir / "sub");
  writeWholeFile(dir / "A.DA1", text("x"));
  // The target is relative to the folder that holds the link, so this leads to `sub` beside it.
  std::filesystem::create_symlink("sub", dir / "link");
  // A link to nothing must not make the listing fail; it is listed as an entry that is not a
  // folder.
  std::filesystem::create_symlink("nowhere", dir / "gone");

  std::vector<FolderEntry> entries = files.listFolder(dir.path() + "/");
  // The system gives entries in no fixed order, so they are sorted by name before they are
  // compared.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });

  // The entries "." and ".." are part of the listing; callers that want only real contents have to
  // skip them.
  const std::vector<FolderEntry> expected = {{".", true},     {"..", true},   {"A.DA1", false},
                                             {"gone", false}, {"link", true}, {"sub", true}};
  EXPECT_EQ(entries, expected);
  // A missing folder, a regular file used as a folder, and a name of five characters with a NUL in
  // the middle. Each has to be reported under exactly the path given.
  for (const std::string& unreadable : {dir / "none/", dir / "A.DA1/", std::string("su\0b/", 5)}) {
    try {
      files.listFolder(unreadable);
      ADD_FAILURE() << "listed " << unreadable;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.file(), unreadable);
    }
  }
}

// Where the file system cannot give a file a second name (here: the second name lies on
// another file system), the earlier file is copied instead, byte for byte.
TEST(DiskFileSystemTest, ASecondNameOnAnotherFileSystemIsACopy) {
  // /dev/shm is a memory file system found on Linux; where it is absent the copying branch cannot
  // be provoked this way, so the test is skipped.
  if (!std::filesystem::is_directory("/dev/shm")) {
    GTEST_SKIP() << "no second file system to name the file on";
  }
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.kjq", text("earlier result"));
  // Named after the temporary directory, so that separate runs do not meet in this shared folder.
  const std::string copy = "/dev/shm/" + std::filesystem::path(dir.path()).filename().string();
  DiskFileSystem files;
  ASSERT_TRUE(files.keepAlsoAs(dir / "smith.kjq", copy));
  EXPECT_EQ(readWholeFile(copy), text("earlier result"));
  EXPECT_FALSE(files.keepAlsoAs(dir / "smith.kjq", copy));  // taken: no second copy over it
  // The copy lies outside `dir`, so it has to be removed here.
  std::filesystem::remove(copy);
  EXPECT_EQ(readWholeFile(dir / "smith.kjq"), text("earlier result"));
}

TEST(DiskFileSystemTest, AFullPathHasItsFolderResolvedFromTheRoot) {
  TemporaryDirectory dir;
  // The temporary directory may itself be reached through a link, so the expected paths are built
  // from its resolved form.
  const std::string root = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  DiskFileSystem files;
  // The file itself need not exist; a folder that does not gives the path as it was given.
  EXPECT_EQ(files.fullPath(dir / "link/SMITH.kjq"), root + "/real/SMITH.kjq");
  // The dots are resolved in the folder part only: real/../real/. becomes real, and x.DA1 is
  // appended as it is.
  EXPECT_EQ(files.fullPath(dir / "real/../real/./x.DA1"), root + "/real/x.DA1");
  // Without a slash the folder part is empty, which resolves to the current directory.
  EXPECT_EQ(files.fullPath("x.DA4"), std::filesystem::current_path().string() + "/x.DA4");
  EXPECT_EQ(files.fullPath(dir / "none/x.DA1"), dir / "none/x.DA1");
}

}  // namespace
}  // namespace kjconv
