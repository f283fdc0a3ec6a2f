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

// The log holds a header, the transcript as redirected output shows it, the lines that trace
// the blank record and the collapse repair, and the summary. Henry (old 20, new 4) married Grace
// (old 23, new 7); their son William (old 26, new 10) is the only record of the children walk.
// William was first reached as the father of Mary Elizabeth (record 1), and again as Henry's
// son, along the way the traversal took from her: up to her father William, across to his wife
// Charlotte, up to her father George, across to his wife Eleanor, and over to her brother Henry.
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
            "kjconv " KJCONV_VERSION
            " conversion log\n"
            "conversion started: 2024-03-09 14:05:07\n"
            "old person file:    /home/user/ASHCROFT.DA1\n"
            "name text file:     /home/user/ASHCROFT.DA4\n"
            "new person file:    /home/user/ASHCROFT.kjq\n"
            "\n"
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
            "    old record 25 is on the deleted chain: new record 9 is a blank record, with no "
            "name and no links\n"
            "\n"
            "Database copied; total records:  15 \n"
            "Checking for pedigree collapse\n"
            "\n"
            "Collapse # 1  between     4 and    10: Parent to Child link\n"
            "Henry Charles Ashcroft\n"
            "William John Ashcroft\n"
            "    William John Ashcroft (record 10) is reached twice from record 1:\n"
            "      first: Mary Elizabeth Ashcroft (record 1), her father William John Ashcroft "
            "(record 10)\n"
            "      again: Mary Elizabeth Ashcroft (record 1), her father William John Ashcroft "
            "(record 10), his wife Charlotte Blackwood (record 11), her father George Augustus "
            "Blackwood (record 8), his wife Eleanor Ashcroft (record 5), her brother Henry Charles "
            "Ashcroft (record 4), his son William John Ashcroft (record 10)\n"
            "    to break the loop, Henry Charles Ashcroft (record 4) is split in two: record 4 "
            "keeps his place as a child and sibling (father, siblings, marriage chain), the new "
            "record 16 takes his place as spouse and parent\n"
            "    the two records are one person and name each other in duplicateLink: 16 on "
            "record 4, -4 on record 16\n"
            "    moved to record 16: his wife Grace Fiennes-Clinton (record 7), whose spouse "
            "pointer now names record 16\n"
            "    moved to record 16, which is now their father: William John Ashcroft (record "
            "10)\n"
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
            "  person records converted:                         14\n"
            "  blank records for deleted persons:                1\n"
            "  pointers found in deleted records:                0 (dropped with their records)\n"
            "  deleted chain ended at a wrong link:              0\n"
            "  pointer repairs:                                  0\n"
            "    pointers outside the file set to none:          0\n"
            "    married persons without a spouse pointer:       0\n"
            "    first marriage pointers set to the record itself: 0\n"
            "  collapse repairs:                                 1 (one duplicate record added "
            "for each)\n"
            "  records in the new person file:                   16\n"
            "  records the collapse check did not reach:         0\n"
            "Every person of the old file is in the new one with all its data; kjdump --verify "
            "checks this independently.\n");
  // The sample is a sound database: nothing to tell before the confirmation. At the end, the
  // counts of the summary above.
  EXPECT_EQ(report.beforeConfirmation, std::vector<std::string>{});
  EXPECT_EQ(report.notes,
            (std::vector<std::string>{
                "the new person file is ASHCROFT.kjq, its log ASHCROFT.kjq.log",
                "person records converted: 14 (and 1 blank record for a deleted person)",
                "repairs of pointers and of the deleted chain: 0",
                "collapse repairs: 1, each adding one duplicate record; records in the new person "
                "file: 16",
                "next: keep ASHCROFT.DA4 beside ASHCROFT.kjq (the new product reads the names "
                "there); check the result with: kjdump --verify ASHCROFT"}));
}

}  // namespace
}  // namespace kjconv
