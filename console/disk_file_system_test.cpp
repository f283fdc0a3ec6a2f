/*
 * Checks DiskFileSystem on real files, with a new TemporaryDirectory for each test. Several tests
 * write or read through a File and then look at the same path with readWholeFile, which takes no
 * DiskFileSystem, so a mistake in the pages kept in memory cannot hide on both sides. Sizes and
 * offsets are chosen around the page size, where one read or write has to be split. Where a
 * PlatformError is caught, the test also looks at the file it names, which has to be the path as
 * the caller gave it.
 */
#include "console/disk_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/platform_error.h"
#include "testing/temporary_directory.h"

namespace kjconv {
namespace {

using Bytes = std::vector<uint8_t>;

// Has to match the page size of the code under test, or offsets such as kPage - 1 no longer fall
// on a boundary.
constexpr int kPage = 1 << 14;

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The buffer starts as 0xee, so a byte that read() counts but does not fill shows up in the
// comparison. It is then cut to the count returned: a short read gives a short vector, a read past
// the end an empty one.
Bytes readAt(File& file, int64_t offset, size_t count) {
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
    // i * 7 alone repeats every 256 bytes; the record index breaks that up. Byte 0 is 0, while
    // byte 256 is 1792 + 2, which is 2 after the cast, so data from a wrong place is noticed.
    all[i] = static_cast<uint8_t>(i * 7 + i / kRecordLength);
  }
  return all;
}

TEST(DiskFileSystemTest, RecordsReadBackBeforeAndAfterCloseAcrossPages) {
  TemporaryDirectory dir;
  const Bytes all = recordPattern();
  DiskFileSystem files;
  std::unique_ptr<File> file = files.createEmpty(dir / "new.kjq");
  for (int r = 1; r <= kRecords; ++r) {
    // Record r starts at (r - 1) * 109: record 151 covers bytes 16 350 to 16 458 and so is split
    // between two pages.
    writeRecord(*file, r, std::span(all).subspan((r - 1) * kRecordLength, kRecordLength));
  }
  EXPECT_EQ(file->length(), kRecords * kRecordLength);
  for (int r : {1, 150, 151, 152, 301, 400}) {
    Bytes record(kRecordLength);
    readRecord(*file, r, record);
    EXPECT_EQ(record, Bytes(all.begin() + (r - 1) * kRecordLength, all.begin() + r * kRecordLength))
        << "record " << r << " before close";
  }
  // Bytes 100 to 32 872, a single read that takes part of the first page, all of the second and
  // the start of the third.
  EXPECT_EQ(readAt(*file, 100, 2 * kPage + 5),
            Bytes(all.begin() + 100, all.begin() + 100 + 2 * kPage + 5));
  // Changed pages may be in memory alone until the close, so the file on disk is compared only
  // after it.
  file->close();
  EXPECT_EQ(readWholeFile(dir / "new.kjq"), all);

  std::unique_ptr<File> again = files.openForReading(dir / "new.kjq");
  EXPECT_EQ(again->length(), kRecords * kRecordLength);
  EXPECT_EQ(readAt(*again, kPage - 3, 6), Bytes(all.begin() + kPage - 3, all.begin() + kPage + 3));
  // Asking for 50 bytes too many gives just the bytes there are, not an error.
  EXPECT_EQ(readAt(*again, 0, all.size() + 50), all);
  EXPECT_EQ(readAt(*again, static_cast<int64_t>(all.size()) - 2, 10),
            Bytes(all.end() - 2, all.end()));
  // The first offset without a byte is the length itself; this and an offset far beyond it both
  // read nothing.
  EXPECT_EQ(readAt(*again, static_cast<int64_t>(all.size()), 10), Bytes{});
  EXPECT_EQ(readAt(*again, 100000, 10), Bytes{});
}

TEST(DiskFileSystemTest, WritePastTheEndLeavesZerosBetween) {
  TemporaryDirectory dir;
  DiskFileSystem files;
  std::unique_ptr<File> file = files.createEmpty(dir / "f");
  file->write(0, text("abc"));
  // Extends the file from 3 to 40 003 bytes; the 39 997 bytes between were never written and have
  // to read as zeros, before the close and after it.
  file->write(40000, text("xyz"));  // two pages further on
  Bytes expected(40003, 0);
  std::copy_n("abc", 3, expected.begin());
  std::copy_n("xyz", 3, expected.begin() + 40000);
  EXPECT_EQ(file->length(), 40003);
  EXPECT_EQ(readAt(*file, 0, 50000), expected);
  file->close();
  EXPECT_EQ(readWholeFile(dir / "f"), expected);
}

TEST(DiskFileSystemTest, CreateEmptyReplacesAnEarlierFile) {
  TemporaryDirectory dir;
  // Longer than the two bytes written later, so a tail left over from the earlier file would show.
  writeWholeFile(dir / "new.kjq", Bytes(1000, 'x'));
  DiskFileSystem files;
  std::unique_ptr<File> file = files.createEmpty(dir / "new.kjq");
  EXPECT_EQ(file->length(), 0);
  EXPECT_EQ(readAt(*file, 0, 10), Bytes{});
  file->write(0, text("ab"));
  file->close();
  EXPECT_EQ(readWholeFile(dir / "new.kjq"), text("ab"));
}

TEST(DiskFileSystemTest, WhatWasWrittenStaysWhenTheFileIsNotClosed) {
  // A platform error unwinds the run without closing its files.
  TemporaryDirectory dir;
  DiskFileSystem files;
  // The File is a temporary, destroyed at the end of this statement without a close(). Its two
  // bytes lie at 16 383 and 16 384, so both pages have to have reached the disk by then.
  files.createEmpty(dir / "f")->write(kPage - 1, text("ab"));
  Bytes expected(kPage + 1, 0);
  expected[kPage - 1] = 'a';
  expected[kPage] = 'b';
  EXPECT_EQ(readWholeFile(dir / "f"), expected);
}

TEST(DiskFileSystemTest, FileOpenedForReadingRefusesWrites) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "old.DA1", text("old"));
  DiskFileSystem files;
  {
    std::unique_ptr<File> file = files.openForReading(dir / "old.DA1");
    try {
      file->write(0, text("new"));
      // Reached only when write() returns normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "write accepted";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.file(), dir / "old.DA1");
    }
    EXPECT_EQ(readAt(*file, 0, 10), text("old"));
    file->close();
  }
  EXPECT_EQ(readWholeFile(dir / "old.DA1"), text("old"));
}

TEST(DiskFileSystemTest, RemoveDeletesExactlyThatFile) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.da1", {});
  // The two names differ in case alone, so the test needs a file system that tells them apart.
  writeWholeFile(dir / "SMITH.DA1", text("keep"));
  DiskFileSystem files;
  files.remove(dir / "smith.da1");
  EXPECT_FALSE(std::filesystem::exists(dir / "smith.da1"));
  EXPECT_EQ(readWholeFile(dir / "SMITH.DA1"), text("keep"));
}

TEST(DiskFileSystemTest, NameWithANulByteIsRefusedAndTouchesNoOtherFile) {
  // Cut short at the NUL byte, the name would denote the file "smith".
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith", text("keep"));
  DiskFileSystem files;
  // The length 10 is given because a string made from the literal alone would end at the NUL: 5
  // letters, the NUL and 4 more characters.
  const std::string name = dir / std::string("smith\0.kjq", 10);
  EXPECT_THROW(files.createEmpty(name), PlatformError);
  EXPECT_THROW(files.openForReading(name), PlatformError);
  EXPECT_THROW(files.remove(name), PlatformError);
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
    files.createEmpty(inMissingDirectory);
    ADD_FAILURE() << "created a file in a missing directory";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.file(), inMissingDirectory);
  }
  EXPECT_THROW(files.remove(missingFile), PlatformError);
  // None of the failed calls may have created the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(missingFile));
}

TEST(DiskFileSystemTest, ADirectoryIsNoFileToRead) {
  TemporaryDirectory dir;
  const std::string directory = dir / "smith.DA1";
  std::filesystem::create_directory(directory);
  DiskFileSystem files;
  try {
    files.openForReading(directory);
    ADD_FAILURE() << "opened a directory";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.file(), directory);
    // POSIX lets a directory be opened for reading, so a successful open is not enough to accept
    // the path.
    EXPECT_EQ(e.error(), "Is a directory");
  }
}

}  // namespace
}  // namespace kjconv
