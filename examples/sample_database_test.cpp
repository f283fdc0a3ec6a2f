#include "examples/sample_database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kjconv/conversion_run.h"
#include "newdb/new_person_record.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

OldDatabase::Bytes committedFile(const std::string& extension) {
  const std::string path = std::string(KJCONV_SOURCE_DIR "/examples/") + kSampleName + extension;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return OldDatabase::Bytes(std::istreambuf_iterator<char>(in), {});
}

// The committed files are what make_sample writes now: regenerate them after changing the
// sample.
TEST(SampleDatabase, CommittedFilesAreWhatTheGeneratorWrites) {
  const OldDatabase sample = sampleDatabase();
  EXPECT_EQ(committedFile(".DA1"), sample.personFile());
  EXPECT_EQ(committedFile(".DA4"), sample.nameFile());
}

// The cousin marriage is found from Mary Elizabeth (record 1) up through her parents and
// Charlotte's father and mother, across to Eleanor's brother Henry, whose son William is
// already marked: Henry is split, his duplicate taking over his wife and son.
TEST(SampleDatabase, ConvertsWithOneDeletedPersonAndOneRepairedCollapse) {
  MemoryFileSystem files;
  sampleDatabase().install(files, "ASHCROFT");
  VirtualConsole console;
  console.type("ASHCROFT");
  console.type("Y");
  FixedClock clock;
  ASSERT_EQ(conversionRun(console, files, clock), kExitCompleted);
  const std::string transcript = console.transcript();
  EXPECT_NE(transcript.find("Deleted record found at record # 25 \n\nReady to convert"),
            std::string::npos);
  EXPECT_NE(transcript.find("Substituted blank record for deleted person in record # 25 \n"
                            "\nDatabase copied; total records:  15 \n"
                            "Checking for pedigree collapse\n\n"
                            "Collapse # 1  between     4 and    10: Parent to Child link\n"
                            "Henry Charles Ashcroft\n"
                            "William John Ashcroft\n\n"
                            "Total database records:  16 \n"),
            std::string::npos)
      << transcript;

  MemoryFileSystem::Bytes kjq = files.contents("ASHCROFT.kjq");
  ASSERT_EQ(kjq.size(), 16u * new_layout::kRecordLength);
  const auto record = [&](int n) {
    return decodeNewPersonRecord(std::span(kjq).subspan(
        static_cast<size_t>(n - 1) * new_layout::kRecordLength, new_layout::kRecordLength));
  };
  EXPECT_EQ(record(4).duplicateLink, 16);
  EXPECT_EQ(record(4).spouse, 0);
  EXPECT_EQ(record(16).duplicateLink, -4);
  EXPECT_EQ(record(16).spouse, 7);  // Grace
  EXPECT_EQ(record(7).spouse, 16);
  EXPECT_EQ(record(10).father, 16);  // William
  // The deleted duplicate of Thomas is blank but for its rank: its key ZZZ ZZZ0 is the only
  // one in bucket Z, after every other surname (A, B, F and N).
  NewPersonRecord blank;
  blank.indexRank = 16;
  EXPECT_EQ(record(9), blank);
}

}  // namespace
}  // namespace kjconv
