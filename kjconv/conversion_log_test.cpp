/*
 * Checks how ConversionLog orders and stores its lines, what each kind of repair adds to screen,
 * log and summary, and how the log of a whole run reads. Some tests drive the log directly or
 * through a VirtualConsole that passes its output on by keepTranscript(). The table test sends
 * hand-made events through reportRepair() and writeSummary(). Others build small databases,
 * damaged or without names, and let conversionRun() write the log. Where a test drives the log
 * itself, the file is complete only after finish(), since lines are held in memory until a large
 * piece has gathered.
 */
#include "kjconv/conversion_log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kjconv/conversion_run.h"
#include "kjconv/log_summary.h"
#include "repairs/repair_kinds.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

// Copies byte for byte, so control characters in a log reach the comparison unchanged.
std::string text(const MemoryFileSystem::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Follows one log through its states: lines before a file exists, a repair in the middle of a
// line, a repair between lines, a line rewritten in place, and lines put on top at the end.
TEST(ConversionLogTest, HoldsTheLinesUntilOpenedAndPutsRepairLinesUnderTheirLine) {
  MemoryFileSystem files;
  VirtualConsole console({.terminal = true});
  ConversionLog log;
  console.keepTranscript(&log);
  console.type("smith");
  console.print("Q? ");
  console.readReply();  // the terminal echoes it; the log gets it as redirected output would
  console.printLine("before");
  // Two lines are already held by now. open() writes nothing itself; it only lets later writes go
  // to the file once enough has gathered.
  const std::unique_ptr<File> file = files.createNew("smith.kjq.log");
  log.open(*file);
  // Person records begin at 17 in the old file and at 1 in the new one, so old record 20 becomes 4
  // and 21 becomes 5. The cast is needed because the subtraction gives an int, which braces would
  // refuse to narrow.
  const auto blank = [](int16_t oldRecord) {
    return RepairEvent{.kind = RepairKind::BlankRecord,
                       .oldRecord = oldRecord,
                       .newRecord = static_cast<int16_t>(oldRecord - 16)};
  };
  // Leaves the line open, so the detail of record 20 must wait until "under way" is complete.
  // Written at once, it would land above the line it belongs to.
  console.print("under");
  log.repaired(blank(20));  // waits for the line
  console.print(" way");
  console.endLine();
  // No line is under way here, so the detail is written directly and still comes after that of
  // record 20.
  log.repaired(blank(21));  // follows at once
  // A counter rewritten in place leaves only its last state.
  console.print("Processing record: xxxxx of  7 ");
  // "Processing record: " has 19 characters, so column 20 is the first x. Each number is five
  // characters wide and covers the five x exactly, leaving " of  7 " untouched.
  console.moveCursor(console.cursorRow(), 20);
  console.print("    1");
  console.moveCursor(console.cursorRow(), 20);
  console.print("    7");
  // From here on the console no longer feeds the log. The test has not ended the counter's line;
  // line() closes a line still under way before it writes its own, so the two do not run together.
  console.keepTranscript(nullptr);
  log.line("own line");
  // The log is already open, but far less than one piece has gathered and nothing has reached the
  // file. That is the condition under which startWith() can still put lines above the first one.
  log.startWith({"top", ""});
  EXPECT_TRUE(files.contents("smith.kjq.log").empty());

  log.finish();
  EXPECT_EQ(text(files.contents("smith.kjq.log")),
            "top\n"
            "\n"
            "Q? smith\n"
            "before\n"
            "under way\n"
            "    old record 20 is on the deleted chain: new record 4 is a blank record, with no "
            "name and no links\n"
            "    old record 21 is on the deleted chain: new record 5 is a blank record, with no "
            "name and no links\n"
            "Processing record:     7 of  7 \n"
            "own line\n");
  // The tally counts both repairs, whether their lines had to wait or not.
  EXPECT_EQ(log.repairs().count(RepairKind::BlankRecord), 2);
}

// A name with control characters must not steer the terminal, but the log has to keep what the
// database really holds.
TEST(ConversionLogTest, KeepsTheRawBytesOfANameThatATerminalShowsAsQuestionMarks) {
  MemoryFileSystem files;
  VirtualConsole console({.terminal = true});
  ConversionLog log;
  console.keepTranscript(&log);
  const std::unique_ptr<File> file = files.createNew("x.log");
  log.open(*file);
  // The length counts A, the escape byte, the four characters [2Jb and the delete byte: 1 + 1 + 4
  // + 1 = 7. On the screen the two control bytes become question marks; in the log they stay.
  console.printName(std::string("A\x1b[2Jb\x7f", 7));
  console.endLine();
  log.finish();
  EXPECT_EQ(console.lines().front(), "A?[2Jb?");
  EXPECT_EQ(text(files.contents("x.log")), std::string("A\x1b[2Jb\x7f\n", 8));
}

// Exercises the writing in pieces, where a wrong offset would overwrite or leave out part of the
// log.
TEST(ConversionLogTest, ALongLogIsWrittenWhole) {
  MemoryFileSystem files;
  ConversionLog log;
  const std::unique_ptr<File> file = files.createNew("x.log");
  log.open(*file);
  std::string expected;
  // The lines come to 208 890 bytes, which is more than three pieces of 65 536. So three pieces
  // are written on the way, each at the offset where the last one ended, and finish() writes the
  // rest.
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "line " + std::to_string(i);
    log.line(line);
    expected += line + "\n";
  }
  log.finish();
  EXPECT_EQ(text(files.contents("x.log")), expected);
}

// A collapse repair with its numbers, the two records and the link; what moved and why are
// left to each case.
RepairEvent collapse(int16_t number, NamedRecord split, NamedRecord other, LinkKind link,
                     int16_t duplicate) {
  // Fields not set here keep their defaults, and the log's wording depends on that: without a
  // spouse, for example, it says that there is none to move.
  RepairEvent event{.kind = RepairKind::Collapse};
  event.collapse.number = number;
  event.collapse.split = std::move(split);
  event.collapse.other = std::move(other);
  event.collapse.link = link;
  event.collapse.duplicate = duplicate;
  return event;
}

// A woman with a husband and a first child, the man at the other end reached twice, the
// second time along a long way.
RepairEvent annsCollapse() {
  // The records are named once and used in several places, so that the split person, the other end
  // of the link and the ways agree on number, name and sex.
  const NamedRecord eve{1, "Eve Moss", 'F'};
  const NamedRecord ann{12, "Ann Moss", 'F'};
  const NamedRecord tom{7, "Tom Moss", 'M'};
  RepairEvent event = collapse(3, ann, tom, LinkKind::SiblingToSibling, 40);
  CollapseRepair& c = event.collapse;
  c.spouse = {3, "Karl Berg", 'M'};
  // A blank name is logged as "(no name)".
  c.firstChild = {5, " ", 0};
  c.reachedTwice = tom;
  // A step holds the link taken, the sex of the person it leaves from and the record it arrives
  // at. Here 'F' is Eve's and gives "her", while Tom's own 'M' gives "father".
  c.firstWay.steps = {{LinkKind::Start, 0, eve}, {LinkKind::ChildToParent, 'F', tom}};
  // The same rule gives "her husband", "his other marriage record", "his daughter" and "her
  // brother". The step to Ann needs the sex stored with it, because the person it leaves from is
  // among the steps left out.
  c.secondWay.steps = {{LinkKind::Start, 0, eve},
                       {LinkKind::SpouseToSpouse, 'F', {2, "Bob Moss", 'M'}},
                       {LinkKind::OtherMarriage, 'M', {6, "Bob Moss", 'M'}},
                       {LinkKind::ParentToChild, 'M', ann},
                       {LinkKind::SiblingToSibling, 'F', tom}};
  // The gap stands before the step with index 3, counted from 0, which is the one to Ann. The log
  // shows it there as "[... 20 more steps ...]".
  c.secondWay.omittedBefore = 3;
  c.secondWay.omitted = 20;
  return event;
}

// A man whose two children move to his duplicate; the pass did not reach the records.
RepairEvent henrysCollapse() {
  RepairEvent event =
      collapse(1, {4, "Henry Moss", 'M'}, {10, "Will Moss", 'M'}, LinkKind::ParentToChild, 16);
  // The children are listed one by one because the father pointer of each must now name record 16.
  // For Ann only the first child is given, since a mother's split leaves the children's father
  // pointers alone. With reachedTwice unset, the log leaves out the lines on the two ways.
  event.collapse.firstChild = {10, "Will Moss", 'M'};
  event.collapse.children = {{10, "Will Moss", 'M'}, {11, "Anna Moss", 'F'}};
  return event;
}

// Record 1 itself reached again from its spouse, a record of neither sex with nothing to move.
RepairEvent blanksCollapse() {
  // Sex 0 makes the log say "their" and "spouse" instead of a word for a man or a woman, and the
  // blank name becomes "(no name)".
  const NamedRecord first{1, " ", 0};
  const NamedRecord spouse{2, "Al Roe", 'M'};
  RepairEvent event = collapse(12, first, spouse, LinkKind::SpouseToSpouse, 9);
  CollapseRepair& c = event.collapse;
  c.reachedTwice = first;
  // A way that has only its start is worded as "where the check starts".
  c.firstWay.steps = {{LinkKind::Start, 0, first}};
  // The loop is as short as it can be: to the spouse and back. Neither a spouse to move nor
  // children are set, so the log has to say that there are none of either.
  c.secondWay.steps = {{LinkKind::Start, 0, first},
                       {LinkKind::SpouseToSpouse, 0, spouse},
                       {LinkKind::SpouseToSpouse, 'M', first}};
  return event;
}

// Each kind of repair, through the one table: the lines the screen shows, the lines the log
// adds under them, and the summary's line that counts it.
TEST(ConversionLogTest, EveryKindOfRepairGivesItsScreenLinesLogLinesAndCount) {
  // The shared part of the repairs made to old record 21, in a file whose persons are records 17
  // to 22. Each case varies the kind, the field and the value found.
  const auto conversion = [](RepairKind kind, RepairField field, int32_t found) {
    return RepairEvent{.kind = kind,
                       .oldRecord = 21,
                       .newRecord = 5,
                       .person = "Zoe Zed",
                       .field = field,
                       .found = found,
                       .firstPersonRecord = 17,
                       .lastPersonRecord = 22};
  };
  // A deleted record should hold 0 in its pointers; the value 17 found here is a valid record
  // number, so it is wrong only because of where it stands.
  const auto inDeleted = [](RepairField field) {
    return RepairEvent{
        .kind = RepairKind::PointerInDeletedRecord, .oldRecord = 20, .field = field, .found = 17};
  };
  // The value 99 was read from another record than the one repaired. relatedRecord makes the log
  // name that source, the wife's old record 23.
  RepairEvent wifesChild = conversion(RepairKind::PointerOutOfRange, RepairField::FirstChild, 99);
  wifesChild.relatedRecord = 23;
  wifesChild.person = " ";
  RepairEvent firstMarriage =
      conversion(RepairKind::FirstMarriageSet, RepairField::FirstMarriage, 0);
  // The repaired pointer names the record itself, new record 5. relatedRecord is the spouse here,
  // given by its new number, unlike the old number in the case above.
  firstMarriage.became = 5;
  firstMarriage.relatedRecord = 1;
  // Shared by the cases of pointers in deleted records: the screen line depends on the field, but
  // the summary counts them together.
  const std::string deletedCount =
      "  pointers found in deleted records:                1 (dropped with their records)";
  // The end of the log line those cases share; only the name of the pointer before it changes.
  const std::string deletedTail =
      " is 17 where a deleted record holds 0; it becomes a blank "
      "record all the same";
  struct Case {
    // One event and the three places where it must show: the screen, the log lines under it, and
    // the summary line that counts it. The count is a whole line without its line end.
    RepairEvent event;
    std::string screen;
    std::vector<std::string> log;  // the lines under the screen lines, without their indent
    std::string count;
  };
  // Some kinds have several cases because their wording depends on more than the kind: the field,
  // the sex of the persons, or whether the broken chain starts at the header or at a deleted
  // record. Each case has a log of its own, so its count is 1.
  const Case cases[] = {
      {{.kind = RepairKind::BlankRecord, .oldRecord = 25, .newRecord = 9},
       "Substituted blank record for deleted person in record # 25 \n",
       {"old record 25 is on the deleted chain: new record 9 is a blank record, with no name and "
        "no links"},
       "  blank records for deleted persons:                1"},
      {inDeleted(RepairField::Father),
       "Invalid father pointer; data area corrupted\n",
       {"old record 20 is on the deleted chain, but the father pointer (father)" + deletedTail},
       deletedCount},
      {inDeleted(RepairField::OtherMarriage),
       "Invalid other marriage pointer; data area corrupted\n",
       {"old record 20 is on the deleted chain, but the next marriage pointer (otherMarriage)" +
        deletedTail},
       deletedCount},
      {inDeleted(RepairField::Sibling),
       "Invalid sibling pointer; data area corrupted\n",
       {"old record 20 is on the deleted chain, but the next sibling pointer (sibling)" +
        deletedTail},
       deletedCount},
      {inDeleted(RepairField::Spouse),
       "Invalid spouse pointer; data area corrupted\n",
       {"old record 20 is on the deleted chain, but the spouse pointer (spouse)" + deletedTail},
       deletedCount},
      {inDeleted(RepairField::FirstMarriage),
       "Invalid record pointer; data area corrupted\n",
       {"old record 20 is on the deleted chain, but the first marriage pointer (firstMarriage)" +
        deletedTail},
       deletedCount},
      {{.kind = RepairKind::DeletedChainBroken,
        .found = 41,
        .firstPersonRecord = 17,
        .lastPersonRecord = 40},
       "Invalid deleted record pointer; data area corrupted\n",
       {"the header's link to the first deleted record (deletedHead) is 41, outside the person "
        "records 17 to 40; the chain ends there, and every record not on it is converted as a "
        "person"},
       "  deleted chain ended at a wrong link:              1"},
      {{.kind = RepairKind::DeletedChainBroken,
        .found = 17,
        .relatedRecord = 30,
        .firstPersonRecord = 17,
        .lastPersonRecord = 40},
       "Invalid deleted record pointer; data area corrupted\n",
       {"the link of deleted record 30 to the next deleted record is 17, a record already on the "
        "chain; the chain ends there, and every record not on it is converted as a person"},
       "  deleted chain ended at a wrong link:              1"},
      {conversion(RepairKind::PointerOutOfRange, RepairField::Father, -5),
       "Error located in pointer assignment - Corrected\n",
       {"old record 21, new record 5, Zoe Zed: the father pointer (father) is -5, outside the "
        "person records 17 to 22; it is now 0 (none)"},
       "    pointers outside the file set to none:          1 (father 1)"},
      {wifesChild,
       "Error located in pointer assignment - Corrected\n",
       {"old record 21, new record 5, (no name): the first child pointer (firstChild), taken from "
        "the wife's old record 23, is 99, outside the person records 17 to 22; it is now 0 "
        "(none)"},
       "    pointers outside the file set to none:          1 (first child 1)"},
      {conversion(RepairKind::SpouseMissing, RepairField::Flags, 0x81),
       "Invalid spouse pointer found and corrected in record  21 \n",
       {"old record 21, new record 5, Zoe Zed: the flags byte (flags 0x81) marks the person as "
        "married, but the spouse pointer (spouse) is 0; the record stays without a spouse"},
       "    married persons without a spouse pointer:       1"},
      {firstMarriage,
       "Error in first marriage pointer assignment - Corrected\n",
       {"old record 21, new record 5, Zoe Zed: married (spouse: new record 1) but with neither a "
        "first nor a next marriage pointer; the first marriage pointer (firstMarriage) is now 5, "
        "the record itself, the only record of the person's marriage chain"},
       "    first marriage pointers set to the record itself: 1"},
      {annsCollapse(),
       "Collapse # 3  between    12 and     7: Sibling to Sibling link\n"
       "Ann Moss\n"
       "Tom Moss\n"
       "\n",
       {"Tom Moss (record 7) is reached twice from record 1:",
        "  first: Eve Moss (record 1), her father Tom Moss (record 7)",
        "  again: Eve Moss (record 1), her husband Bob Moss (record 2), his other marriage record "
        "Bob Moss (record 6), [... 20 more steps ...], his daughter Ann Moss (record 12), her "
        "brother Tom Moss (record 7)",
        "to break the loop, Ann Moss (record 12) is split in two: record 12 keeps her place as a "
        "child and sibling (father, siblings, marriage chain), the new record 40 takes her place "
        "as spouse and parent",
        "the two records are one person and name each other in duplicateLink: 40 on record 12, "
        "-12 on record 40",
        "moved to record 40: her husband Karl Berg (record 3), whose spouse pointer now names "
        "record 40",
        "moved to record 40: her first child (no name) (record 5); the children's father pointers "
        "stay as they are"},
       "  collapse repairs:                                 1 (one duplicate record added for "
       "each)"},
      {henrysCollapse(),
       "Collapse # 1  between     4 and    10: Parent to Child link\n"
       "Henry Moss\n"
       "Will Moss\n"
       "\n",
       {"to break the loop, Henry Moss (record 4) is split in two: record 4 keeps his place as a "
        "child and sibling (father, siblings, marriage chain), the new record 16 takes his place "
        "as spouse and parent",
        "the two records are one person and name each other in duplicateLink: 16 on record 4, -4 "
        "on record 16",
        "no spouse to move",
        "moved to record 16, which is now their father: Will Moss (record 10), Anna Moss (record "
        "11)"},
       "  collapse repairs:                                 1 (one duplicate record added for "
       "each)"},
      {blanksCollapse(),
       "Collapse # 12  between     1 and     2: Spouse to Spouse link\n"
       " \n"
       "Al Roe\n"
       "\n",
       {"(no name) (record 1) is reached twice from record 1:",
        "  first: (no name) (record 1), where the check starts",
        "  again: (no name) (record 1), their husband Al Roe (record 2), his spouse (no name) "
        "(record 1)",
        "to break the loop, (no name) (record 1) is split in two: record 1 keeps their place as "
        "a child and sibling (father, siblings, marriage chain), the new record 9 takes their "
        "place as spouse and parent",
        "the two records are one person and name each other in duplicateLink: 9 on record 1, -1 "
        "on record 9",
        "no spouse to move", "no children to move"},
       "  collapse repairs:                                 1 (one duplicate record added for "
       "each)"},
  };
  std::set<RepairKind> kinds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    kinds.insert(c.event.kind);
    MemoryFileSystem files;
    VirtualConsole console;
    ConversionLog log;
    console.keepTranscript(&log);
    const std::unique_ptr<File> file = files.createNew("x.log");
    log.open(*file);
    // One call feeds both sides: the console shows the screen lines and passes them to the log,
    // and the log receives the event itself for its details. The transcript must be attached
    // before this, or the log would hold details without their lines.
    reportRepair(console, &log, c.event);
    // The summary goes to the log alone, so the screen is cut off from it first.
    console.keepTranscript(nullptr);
    writeSummary(log, {}, false);
    log.finish();

    EXPECT_EQ(console.transcript(), c.screen);
    std::string expected = c.screen;
    // For a collapse the screen text ends with an empty line. Its details belong under the last
    // name, above that empty line, so one line end is taken off here and put back after them.
    if (repairKindRow(c.event.kind).endsWithEmptyLine) {
      expected.pop_back();  // the empty line that ends the paragraph comes after the log's lines
    }
    for (const std::string& line : c.log) {
      expected += "    " + line + "\n";
    }
    if (repairKindRow(c.event.kind).endsWithEmptyLine) {
      expected += "\n";
    }
    const std::string written = text(files.contents("x.log"));
    // The summary is set off by an empty line, and the search stops at the line end that forms it.
    // What comes before is therefore just the repair's own text, whole and in order.
    EXPECT_EQ(written.substr(0, written.find("\nSummary\n")), expected);
    // The line ends on both sides make the match cover a complete line, so a count of 11 or a
    // missing remark in brackets would fail.
    EXPECT_NE(written.find("\n" + c.count + "\n"), std::string::npos) << written;
  }
  // Guards the table itself: a kind added to the enumeration without a case here makes the test
  // fail.
  EXPECT_EQ(kinds.size(), kRepairKinds) << "a kind of repair without a case";
}

// The log of a damaged database: the header, then each repair line followed by what it did to
// whom: a deleted record holding a pointer, a father and a sibling outside the file, spouse
// bits without a spouse, and a wife without a marriage chain. Zoe and Kim are linked to nobody
// record 1 reaches: John, Mary and their son Tom; record 4 is blank and not counted.
TEST(ConversionLogTest, TheHeaderAndEveryRepairLineFollowedByTheRecordAndThePerson) {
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
  // Set after deletePerson(), so that the record is on the deleted chain and still holds a
  // pointer, 17.
  db.at(gone).father = static_cast<int16_t>(john);
  // Zoe's two bad pointers miss the valid range 17 to 22 on either side: 5 is below it and 99
  // above.
  db.at(zoe).father = 5;
  // Marks her as married while her spouse pointer stays 0. The log shows the whole flags byte,
  // 0x81.
  db.at(zoe).flags |= 0x01;
  db.at(zoe).sibling = 99;
  // Kim is marked as married and points to John, but she was not joined through marry() and so has
  // no marriage chain. John's own spouse remains Mary.
  db.at(kim).flags |= 0x01;
  db.at(kim).spouse = static_cast<int16_t>(john);
  MemoryFileSystem files;
  db.install(files, "smith");
  VirtualConsole console;
  console.type("smith");
  console.type("Y");
  // The two readings are 87.5 seconds apart, shown as 1 minute 27 seconds; the half second is
  // dropped.
  FixedClock clock({100.0f, 187.5f});
  RunReport report;
  ASSERT_EQ(conversionRun(console, files, clock, report), 0);

  // The whole text is compared, which fixes the order too: the pointer in the deleted record is
  // reported before the confirmation and its blank record after it. In the summary 6 records less
  // 1 blank give 5 persons, and the 4 pointer repairs are 2 + 1 + 1.
  EXPECT_EQ(
      text(files.contents("smith.kjq.log")),
      "kjconv " KJCONV_VERSION
      " conversion log\n"
      "conversion started: 2024-03-09 14:05:07\n"
      "old person file:    /home/user/smith.DA1\n"
      "name text file:     /home/user/smith.DA4\n"
      "new person file:    /home/user/smith.kjq\n"
      "\n"
      "Input path and name of .DA1 file (no extension) ? smith\n"
      "\n"
      "Database supports KJ version 1.20\n"
      "\n"
      "Searching for deleted records . . .\n"
      "\n"
      "Deleted record found at record # 20 \n"
      "Invalid father pointer; data area corrupted\n"
      "    old record 20 is on the deleted chain, but the father pointer (father) is 17 where "
      "a deleted record holds 0; it becomes a blank record all the same\n"
      "\n"
      "Ready to convert data.  Press Y to continue; anything else to cancel? Y\n"
      "\n"
      "Substituted blank record for deleted person in record # 20 \n"
      "    old record 20 is on the deleted chain: new record 4 is a blank record, with no "
      "name and no links\n"
      "Error located in pointer assignment - Corrected\n"
      "    old record 21, new record 5, Zoe Zed: the father pointer (father) is 5, outside "
      "the person records 17 to 22; it is now 0 (none)\n"
      "Invalid spouse pointer found and corrected in record  21 \n"
      "    old record 21, new record 5, Zoe Zed: the flags byte (flags 0x81) marks the "
      "person as married, but the spouse pointer (spouse) is 0; the record stays without a "
      "spouse\n"
      "Error located in pointer assignment - Corrected\n"
      "    old record 21, new record 5, Zoe Zed: the next sibling pointer (sibling) is 99, "
      "outside the person records 17 to 22; it is now 0 (none)\n"
      "Error in first marriage pointer assignment - Corrected\n"
      "    old record 22, new record 6, Kim Lee: married (spouse: new record 1) but with "
      "neither a first nor a next marriage pointer; the first marriage pointer "
      "(firstMarriage) is now 6, the record itself, the only record of the person's "
      "marriage chain\n"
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
      "  person records converted:                         5\n"
      "  blank records for deleted persons:                1\n"
      "  pointers found in deleted records:                1 (dropped with their records)\n"
      "  deleted chain ended at a wrong link:              0\n"
      "  pointer repairs:                                  4\n"
      "    pointers outside the file set to none:          2 (father 1, next sibling 1)\n"
      "    married persons without a spouse pointer:       1\n"
      "    first marriage pointers set to the record itself: 1\n"
      "  collapse repairs:                                 0 (one duplicate record added "
      "for each)\n"
      "  records in the new person file:                   6\n"
      "  records the collapse check did not reach:         2 (a collapse among them is not "
      "looked for)\n"
      "Every person of the old file is in the new one with all its data; kjdump --verify "
      "checks this independently.\n");
}

// A conversion that an error stopped part way has reported its repairs so far, but no records
// written.
TEST(ConversionLogTest, AConversionStoppedPartWayCountsNoPersonRecords) {
  MemoryFileSystem files;
  ConversionLog log;
  const std::unique_ptr<File> file = files.createNew("x.log");
  log.open(*file);
  // One blank record is reported while the totals passed below are empty. Taking the blanks from
  // the total would give 0 - 1 = -1, but the line for persons has to read 0.
  log.repaired({.kind = RepairKind::BlankRecord, .oldRecord = 17, .newRecord = 1});
  writeSummary(log, {}, false);
  log.finish();
  const std::string written = text(files.contents("x.log"));
  // Both lines are searched as one text, so they must also follow each other directly.
  EXPECT_NE(written.find("\n  person records converted:                         0\n"
                         "  blank records for deleted persons:                1\n"),
            std::string::npos)
      << written;
}

// Without names the header says why every name is empty, and the summary ends by saying so
// instead of claiming that all the data came over.
TEST(ConversionLogTest, ARunWithoutNamesSaysSoInTheHeaderAndAtTheEnd) {
  // nameFile tells whether an empty name file is put in the folder; without it the file is absent.
  // The two runs differ in the header line but share the same ending.
  struct Case {
    const char* what;
    bool nameFile;
    std::string nameLine;
  };
  const Case cases[] = {
      {"no smith.DA4", false,
       "name text file:     /home/user/smith.DA4 (not found: created empty, every name is "
       "empty)"},
      {"an empty smith.DA4", true,
       "name text file:     /home/user/smith.DA4 (empty: every name is empty)"},
  };
  OldDatabase db;
  db.marry(db.man("Smith", "John"), db.woman("Brown", "Mary"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    // Only the person file is installed, although the persons were given names, so the records
    // refer to names that cannot be read.
    files.addFile("smith.DA1", db.personFile());
    if (c.nameFile) {
      files.addFile("smith.DA4", {});
    }
    VirtualConsole console;
    console.type("smith");
    console.type("Y");
    FixedClock clock;
    ASSERT_EQ(conversionRun(console, files, clock), kExitCompleted);

    const std::string log = text(files.contents("smith.kjq.log"));
    // This sentence replaces the usual claim that all data came over, which would be wrong without
    // names.
    const std::string ending =
        "  records the collapse check did not reach:         0\n"
        "The name file was missing or empty: every person record of the old file is in the new "
        "one, but without names, and the alphabetical order was built without them.\n";
    EXPECT_NE(log.find("\n" + c.nameLine + "\n"), std::string::npos) << log;
    // Checked first because the subtraction below is unsigned: with a shorter log it would wrap
    // round to a position far past the end.
    ASSERT_GE(log.size(), ending.size());
    EXPECT_EQ(log.substr(log.size() - ending.size()), ending);
  }
}

// A run that stops keeps its log too, with the reason where the completion would stand.
TEST(ConversionLogTest, AStoppedRunLogsWhyAndWhereTheRecordsAre) {
  OldDatabase db;
  const int eve = db.woman("Smith", "Eve");
  // Eve is her own father. The pointer lies inside the file, so it passes the range check and
  // shows up only as a loop in the collapse check.
  db.at(eve).father = static_cast<int16_t>(eve);
  MemoryFileSystem files;
  db.install(files, "smith");
  VirtualConsole console;
  console.type("smith");
  console.type("Y");
  FixedClock clock;
  RunReport report;
  // Status 1 tells a stopped run from a completed or a cancelled one.
  ASSERT_EQ(conversionRun(console, files, clock, report), 1);

  // The log stays with the records it describes: both carry the partial name, and no log appears
  // under the name of a finished result.
  EXPECT_FALSE(files.exists("smith.kjq.log"));
  const std::string log = text(files.contents("smith.kjq.partial.log"));
  // One person and the duplicate added by the one collapse repair make the 2 records counted. The
  // closing text gives the reason and says where the records are.
  const std::string ending =
      "This collapse is  1  and  1 \n"
      "\n"
      "Summary\n"
      "  person records converted:                         1\n"
      "  blank records for deleted persons:                0\n"
      "  pointers found in deleted records:                0 (dropped with their records)\n"
      "  deleted chain ended at a wrong link:              0\n"
      "  pointer repairs:                                  0\n"
      "    pointers outside the file set to none:          0\n"
      "    married persons without a spouse pointer:       0\n"
      "    first marriage pointers set to the record itself: 0\n"
      "  collapse repairs:                                 1 (one duplicate record added for "
      "each)\n"
      "  records in the new person file:                   2\n"
      "The conversion is incomplete: a pedigree collapse could not be repaired (the advice "
      "above to contact Orvanel concerns the old product KJ). The old files are unchanged, "
      "no smith.kjq was written, and the records written so far are in smith.kjq.partial, "
      "their log in smith.kjq.partial.log.\n";
  ASSERT_GE(log.size(), ending.size());
  EXPECT_EQ(log.substr(log.size() - ending.size()), ending);
  // The sentence that vouches for a complete result must not appear anywhere in the log of a
  // stopped run.
  EXPECT_EQ(log.find("Every person of the old file"), std::string::npos);
}

}  // namespace
}  // namespace kjconv
