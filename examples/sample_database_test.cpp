#include "examples/sample_database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The log holds the transcript as redirected output shows it, the lines that trace the blank
// record and the collapse repair, and the summary. Henry (old 20, new 4) married Grace (old 23,
// new 7); their son William (old 26, new 10) is the only record of the children walk.
TEST(SampleDatabase, TheLogTracesTheBlankRecordAndTheSplitAndSumsUp) {
  MemoryFileSystem files;
  sampleDatabase().install(files, "ASHCROFT");
  VirtualConsole console;
  console.type("ASHCROFT");
  console.type("y");
  FixedClock clock({100.0f, 187.5f});
  RunReport report;
  ASSERT_EQ(conversionRun(console, files, clock, report), 0);

  const OldDatabase::Bytes log = files.contents("ASHCROFT.kjq.log");
  EXPECT_EQ(std::string(log.begin(), log.end()),
            "Input path and name of .DA1 file (no extension) ? ASHCROFT\n"
            "\n"
            "Database supports KJ version 1.20\n"
            "\n"
            "Searching for deleted records . . .\n"
            "\n"
            "Deleted record found at record # 25 \n"
            "\n"
            "Ready to convert data.  Press Y to continue; anything else to cancel? y\n"
            "\n"
            "Substituted blank record for deleted person in record # 25 \n"
            "    old record 25 is on the deleted chain: new record 9 is a blank record\n"
            "\n"
            "Database copied; total records:  15 \n"
            "Checking for pedigree collapse\n"
            "\n"
            "Collapse # 1  between     4 and    10: Parent to Child link\n"
            "Henry Charles Ashcroft\n"
            "William John Ashcroft\n"
            "    record 4 Henry Charles Ashcroft is split: its duplicate is the new record 16; "
            "record 4 keeps its father, siblings and marriage chain\n"
            "    duplicateLink 16 on record 4, -4 on record 16\n"
            "    moved to record 16: the spouse, record 7 Grace Fiennes-Clinton\n"
            "    moved to record 16 as their father: record 10 William John Ashcroft\n"
            "\n"
            "Total database records:  16 \n"
            "\n"
            "Preparing index.  Please wait . . .\n"
            "\n"
            "Processing record:    16 of  16 \n"
            "Conversion completed; ASHCROFT.KJQ now ready for use with KJQ.\n"
            "Elapsed conversion time:  0: 1:27\n"
            "\n"
            "Summary\n"
            "  persons converted:                                14\n"
            "  blank records for deleted persons:                1\n"
            "  pointers found in deleted records:                0 (dropped with their records)\n"
            "  pointer repairs:                                  0\n"
            "    pointers outside the file set to none:          0\n"
            "    spouses recorded without a spouse pointer:      0\n"
            "    first marriage pointers set to the record:      0\n"
            "  collapse repairs:                                 1\n"
            "  duplicate persons added:                          1\n"
            "  records in the new person file:                   16\n"
            "  persons not connected to record 1:                0\n"
            "Every person of the old file is in the new one with all its data; kjdump --verify "
            "checks this independently.\n");
  EXPECT_EQ(report.notes, std::vector<std::string>{"the conversion log is ASHCROFT.kjq.log"});
}

}  // namespace
}  // namespace kjconv
