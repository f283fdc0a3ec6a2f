/*
 * Checks name lookup and fixed-length record reads against real files on the disk, going through
 * DiskFileSystem into the shared code of FileSystem and readRecord. Each test fills a temporary
 * directory of its own, so the tests do not depend on one another's files. The current directory
 * belongs to the whole process, so the test that changes it puts the earlier one back.
 */
#include "console/files/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/files/disk_file_system.h"
#include "console/system/platform_error.h"
#include "testing/temporary_directory.h"

namespace kjconv {
namespace {

TEST(FindFileTest, ExactNameFirstElseTheLettersAToZIgnoringCase) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows' file systems ignore the case of letters themselves: smith.DA1, "
                  "SMITH.DA1 and Smith.da1 are one file there";
#endif
  TemporaryDirectory dir;
  // The last name is split in two because a hex escape takes in every hex digit after it: "\xe4b"
  // would be read as one escape.
  for (const char* name : {"smith.DA1", "SMITH.DA1", "Smith.da1", "jones.da4", "`x.DA1", "{a}.DA1",
                           "\xe4"
                           "b.DA1"}) {
    writeWholeFile(dir / name, {1});
  }
  std::filesystem::create_directory(dir / "sub");
  writeWholeFile(dir / "sub/brown.DA1", {1});

  struct Case {
    std::string name;
    std::optional<std::string> found;
  };
  // For sMiTh.dA1 three entries match; in byte order "SM" comes before "Sm", and "S" before "s",
  // so SMITH.DA1 is first.
  const Case cases[] = {
      {"smith.DA1", "smith.DA1"},
      {"Smith.da1", "Smith.da1"},
      {"sMiTh.dA1", "SMITH.DA1"},  // several case-insensitive matches: the first in byte order
      {"JONES.DA4", "jones.da4"},
      {"jones.DA1", std::nullopt},
      {"jones", std::nullopt},
      {"jones.da", std::nullopt},
      {"brown.DA1", std::nullopt},  // only in the sub-directory
      {"sub/BROWN.da1", "sub/brown.DA1"},
      {"@X.DA1", std::nullopt},  // '@' and '`' differ in the same bit as 'A' and 'a'
      {"[A].DA1", std::nullopt},
      {"\xc4"
       "b.DA1",
       std::nullopt},  // a letter outside a to z keeps its case
      {"\xe4"
       "B.da1",
       "\xe4"
       "b.DA1"},
  };
  DiskFileSystem files;
  for (const Case& c : cases) {
    const std::optional<std::string> expected =
        c.found ? std::optional<std::string>(dir / *c.found) : std::nullopt;
    EXPECT_EQ(files.findFile(dir / c.name), expected) << c.name;
  }
}

TEST(FindFileTest, BareNameIsLookedUpInTheCurrentDirectory) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "SMITH.DA1", {1});
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  DiskFileSystem files;
  const std::optional<std::string> found = files.findFile("smith.DA1");
  const std::optional<std::string> missing = files.findFile("jones.DA1");
  // Put back before `dir` is destroyed, as Windows does not remove a folder that is the current
  // directory.
  std::filesystem::current_path(previous);
  EXPECT_EQ(found, "SMITH.DA1");
  EXPECT_EQ(missing, std::nullopt);
}

TEST(FindFileTest, MissingDirectoryAndNulByteArePlatformErrors) {
  TemporaryDirectory dir;
  writeWholeFile(dir / "smith.DA1", {1});
  DiskFileSystem files;
  EXPECT_THROW(files.findFile(dir / "missing/smith.DA1"), PlatformError);
  EXPECT_THROW(files.findFile(dir / "smith.DA1/x.DA1"), PlatformError);  // not a directory
  // The explicit length of 10 keeps the NUL in the string; without it the name would end at
  // "smith".
  EXPECT_THROW(files.findFile(dir / std::string("smith\0.DA1", 10)), PlatformError);
  EXPECT_THROW(files.findFile(dir / std::string("smith.DA1\0", 10)), PlatformError);
}

TEST(ReadRecordTest, BytesBeyondTheEndReadAsZeros) {
  TemporaryDirectory dir;
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The bytes run from 1 to 100, so no stored byte can pass for a zero of the padding.
    bytes[i] = static_cast<uint8_t>(i + 1);
  }
  writeWholeFile(dir / "f", bytes);
  DiskFileSystem files;
  std::unique_ptr<File> file = files.openForReading(dir / "f");

  // Filled with 0xff before each read, so that zeros found later must have come from readRecord.
  std::vector<uint8_t> record(64, 0xff);
  readRecord(*file, 1, record);
  EXPECT_EQ(record, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64));

  std::fill(record.begin(), record.end(), 0xff);
  // Record 2 starts at offset 64: 36 bytes come from the file and the other 28 are zeros.
  readRecord(*file, 2, record);
  std::vector<uint8_t> expected(64, 0);
  std::copy(bytes.begin() + 64, bytes.end(), expected.begin());
  EXPECT_EQ(record, expected);

  std::fill(record.begin(), record.end(), 0xff);
  // Record 3 would start at offset 128, past the end at 100, so nothing is read and all 64 bytes
  // are zeroed.
  readRecord(*file, 3, record);
  EXPECT_EQ(record, std::vector<uint8_t>(64, 0));
  EXPECT_EQ(file->length(), 100);
}

}  // namespace
}  // namespace kjconv
