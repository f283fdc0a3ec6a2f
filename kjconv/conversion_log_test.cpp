#include "kjconv/conversion_log.h"

#include <gtest/gtest.h>

#include <string>

#include "kjconv/conversion_run.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

std::string text(const MemoryFileSystem::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(ConversionLogTest, HoldsTheLinesUntilOpenedAndPutsDetailsUnderTheirLine) {
  MemoryFileSystem files;
  VirtualConsole console({.terminal = true});
  ConversionLog log;
  console.keepTranscript(&log);
  console.type("smith");
  console.print("Q? ");
  console.readReply();  // the terminal echoes it; the log gets it as redirected output would
  console.printLine("before");
  const std::unique_ptr<File> file = files.createNew("smith.kjq.log");
  log.open(*file);
  console.print("under");
  console.detail("waits for the line");
  console.print(" way");
  console.endLine();
  console.detail("follows at once");
  // A counter rewritten in place leaves only its last state.
  console.print("Processing record: xxxxx of  7 ");
  console.moveCursor(console.cursorRow(), 20);
  console.print("    1");
  console.moveCursor(console.cursorRow(), 20);
  console.print("    7");
  console.keepTranscript(nullptr);
  log.line("own line");
  EXPECT_TRUE(files.contents("smith.kjq.log").empty());

  log.finish();
  EXPECT_EQ(text(files.contents("smith.kjq.log")),
            "Q? smith\n"
            "before\n"
            "under way\n"
            "    waits for the line\n"
            "    follows at once\n"
            "Processing record:     7 of  7 \n"
            "own line\n");
}

TEST(ConversionLogTest, KeepsTheRawBytesOfANameThatATerminalShowsAsQuestionMarks) {
  MemoryFileSystem files;
  VirtualConsole console({.terminal = true});
  ConversionLog log;
  console.keepTranscript(&log);
  const std::unique_ptr<File> file = files.createNew("x.log");
  log.open(*file);
  console.printName(std::string("A\x1b[2Jb\x7f", 7));
  console.endLine();
  log.finish();
  EXPECT_EQ(console.lines().front(), "A?[2Jb?");
  EXPECT_EQ(text(files.contents("x.log")), std::string("A\x1b[2Jb\x7f\n", 8));
}

TEST(ConversionLogTest, ALongLogIsWrittenWhole) {
  MemoryFileSystem files;
  ConversionLog log;
  const std::unique_ptr<File> file = files.createNew("x.log");
  log.open(*file);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "line " + std::to_string(i);
    log.line(line);
    expected += line + "\n";
  }
  log.finish();
  EXPECT_EQ(text(files.contents("x.log")), expected);
}

// Every kind of repair the conversion makes, each line followed by what it did to whom: a
// deleted record holding a pointer, a father and a sibling outside the file, spouse bits
// without a spouse, and a wife without a marriage chain. Zoe and Kim are linked to nobody
// record 1 reaches: John, Mary and their son Tom.
TEST(ConversionLogTest, EveryRepairLineIsFollowedByTheRecordAndThePerson) {
  OldDatabase db;
  const int john = db.man("Smith", "John");    // 17, new 1
  const int mary = db.woman("Brown", "Mary");  // 18, new 2
  const int tom = db.man("Smith", "Tom");      // 19, new 3
  const int gone = db.man("Gone");             // 20, new 4
  const int zoe = db.woman("Zed", "Zoe");      // 21, new 5
  const int kim = db.woman("Lee", "Kim");      // 22, new 6
  db.marry(john, mary);
  db.addChild(mary, tom);
  db.deletePerson(gone);
  db.at(gone).father = static_cast<int16_t>(john);
  db.at(zoe).father = 5;
  db.at(zoe).flags |= 0x01;
  db.at(zoe).sibling = 99;
  db.at(kim).flags |= 0x01;
  db.at(kim).spouse = static_cast<int16_t>(john);
  MemoryFileSystem files;
  db.install(files, "smith");
  VirtualConsole console;
  console.type("smith");
  console.type("Y");
  FixedClock clock({100.0f, 187.5f});
  RunReport report;
  ASSERT_EQ(conversionRun(console, files, clock, report), 0);

  EXPECT_EQ(text(files.contents("smith.kjq.log")),
            "Input path and name of .DA1 file (no extension) ? smith\n"
            "\n"
            "Database supports KJ version 1.20\n"
            "\n"
            "Searching for deleted records . . .\n"
            "\n"
            "Deleted record found at record # 20 \n"
            "Invalid father pointer; data area corrupted\n"
            "    deleted old record 20 holds father 17 where a deleted record holds 0; it becomes "
            "a blank record all the same\n"
            "\n"
            "Ready to convert data.  Press Y to continue; anything else to cancel? Y\n"
            "\n"
            "Substituted blank record for deleted person in record # 20 \n"
            "    old record 20 is on the deleted chain: new record 4 is a blank record\n"
            "Error located in pointer assignment - Corrected\n"
            "    old record 21, new record 5, Zoe Zed: father 5 lies outside the person records 17 "
            "to 22; it is now 0\n"
            "Invalid spouse pointer found and corrected in record  21 \n"
            "    old record 21, new record 5, Zoe Zed: the flags (0x81) record a spouse, but the "
            "spouse pointer is 0; it stays without a spouse\n"
            "Error located in pointer assignment - Corrected\n"
            "    old record 21, new record 5, Zoe Zed: sibling 99 lies outside the person records "
            "17 to 22; it is now 0\n"
            "Error in first marriage pointer assignment - Corrected\n"
            "    old record 22, new record 6, Kim Lee: married (spouse new record 1) without a "
            "first or other marriage pointer; firstMarriage is now 6, the record itself\n"
            "\n"
            "Database copied; total records:  6 \n"
            "Checking for pedigree collapse\n"
            "\n"
            "Total database records:  6 \n"
            "\n"
            "Preparing index.  Please wait . . .\n"
            "\n"
            "Processing record:     6 of  6 \n"
            "Conversion completed; SMITH.KJQ now ready for use with KJQ.\n"
            "Elapsed conversion time:  0: 1:27\n"
            "\n"
            "Summary\n"
            "  persons converted:                                5\n"
            "  blank records for deleted persons:                1\n"
            "  pointers found in deleted records:                1 (dropped with their records)\n"
            "  pointer repairs:                                  4\n"
            "    pointers outside the file set to none:          2 (father 1, sibling 1)\n"
            "    spouses recorded without a spouse pointer:      1\n"
            "    first marriage pointers set to the record:      1\n"
            "  collapse repairs:                                 0\n"
            "  duplicate persons added:                          0\n"
            "  records in the new person file:                   6\n"
            "  persons not connected to record 1:                2 (the collapse check cannot "
            "reach them)\n"
            "Every person of the old file is in the new one with all its data; kjdump --verify "
            "checks this independently.\n");
}

// A run that stops keeps its log too, with the reason where the completion would stand.
TEST(ConversionLogTest, AStoppedRunLogsWhyAndWhereTheRecordsAre) {
  OldDatabase db;
  const int eve = db.woman("Smith", "Eve");
  db.at(eve).father = static_cast<int16_t>(eve);
  MemoryFileSystem files;
  db.install(files, "smith");
  VirtualConsole console;
  console.type("smith");
  console.type("Y");
  FixedClock clock;
  RunReport report;
  ASSERT_EQ(conversionRun(console, files, clock, report), 1);

  EXPECT_FALSE(files.exists("smith.kjq.log"));
  const std::string log = text(files.contents("smith.kjq.partial.log"));
  const std::string ending =
      "This collapse is  1  and  1 \n"
      "\n"
      "Summary\n"
      "  persons converted:                                1\n"
      "  blank records for deleted persons:                0\n"
      "  pointers found in deleted records:                0 (dropped with their records)\n"
      "  pointer repairs:                                  0\n"
      "    pointers outside the file set to none:          0\n"
      "    spouses recorded without a spouse pointer:      0\n"
      "    first marriage pointers set to the record:      0\n"
      "  collapse repairs:                                 1\n"
      "  duplicate persons added:                          1\n"
      "  records in the new person file:                   2\n"
      "The conversion is incomplete: a pedigree collapse could not be repaired (the advice "
      "above to contact Orvanel concerns the old product KJ). The old files are unchanged, "
      "no smith.kjq was written, and the records written so far are in smith.kjq.partial.\n";
  ASSERT_GE(log.size(), ending.size());
  EXPECT_EQ(log.substr(log.size() - ending.size()), ending);
  EXPECT_EQ(log.find("Every person of the old file"), std::string::npos);
}

}  // namespace
}  // namespace kjconv
