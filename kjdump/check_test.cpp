/*
 * Tests the structure check on person files built in memory. Most tests start from soundFamily, a
 * small file without problems, damage chosen fields and compare the complete list of lines, so an
 * extra or misplaced message fails as well as a lacking one. The helper check runs the printing
 * form with the default rules, while the rules test calls structureProblems directly. The last
 * test checks a file made by the converter itself.
 */
#include "kjdump/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/converted_file.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"

namespace kjconv {
namespace {

// What one run gave: the returned number of problems, and the printed lines with the closing line
// last. The two are compared separately, so a count that disagrees with the text is noticed.
struct CheckResult {
  int problems;
  std::vector<std::string> lines;
};

// Stores the bytes as a file in memory, checks it with the default rules and splits the output at
// its line ends.
CheckResult check(const MemoryFileSystem::Bytes& bytes) {
  MemoryFileSystem files;
  files.addFile("db.kjq", bytes);
  const std::unique_ptr<File> file = files.openForReading("db.kjq");
  std::ostringstream out;
  CheckResult result{checkNewPersonFile(*file, StructureRules{}, out), {}};
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    result.lines.push_back(line);
  }
  return result;
}

using Records = std::vector<NewPersonRecord>;

// Turns a record number, counted from 1, into a vector index; a number outside the records throws.
// The reference is lost when the vector grows, so records must be added before it is taken.
NewPersonRecord& at(Records& records, int number) {
  return records.at(static_cast<size_t>(number - 1));
}

// A sound file of five records: the couple 1 and 2 with their son 3, whom a collapse repair
// split into 3 and his duplicate 4, the husband of 5. Ranks 3, 1, 4, 2, 5.
Records soundFamily() {
  Records records(5);
  // Sets the two fields every record of the family needs and hands back the record for its links.
  // The references stay valid because the vector keeps its five entries.
  const auto person = [&](int number, uint8_t sex, int16_t rank) -> NewPersonRecord& {
    NewPersonRecord& r = at(records, number);
    r.sex = sex;
    r.indexRank = rank;
    return r;
  };
  NewPersonRecord& father = person(1, 'M', 3);
  father.spouse = 2;
  father.firstMarriage = 1;
  father.firstChild = 3;
  NewPersonRecord& mother = person(2, 'F', 1);
  mother.spouse = 1;
  mother.firstMarriage = 2;
  mother.firstChild = 3;
  NewPersonRecord& son = person(3, 'M', 4);
  son.father = 1;
  son.firstMarriage = 3;
  // The two links of the split: the person holds 4, the duplicate -3. Their signs tell the check
  // which of the two is which.
  son.duplicateLink = 4;
  NewPersonRecord& duplicate = person(4, 'M', 2);
  duplicate.spouse = 5;
  duplicate.firstMarriage = 4;
  duplicate.duplicateLink = -3;
  NewPersonRecord& wife = person(5, 'F', 5);
  wife.spouse = 4;
  wife.firstMarriage = 5;
  return records;
}

TEST(CheckNewPersonFile, SoundHandMadeFileHasNoProblem) {
  const CheckResult result = check(newPersonFile(soundFamily()));
  EXPECT_EQ(result.problems, 0);
  EXPECT_EQ(result.lines, std::vector<std::string>{"checked 5 records: no problems"});
}

// A person split by one repair and again by a later one names only the later duplicate; the
// earlier duplicate still names the person.
TEST(CheckNewPersonFile, APersonSplitTwiceHoldsItsLatestDuplicate) {
  Records records = soundFamily();
  // Record 6 becomes the newer duplicate of 3. Record 4 keeps its -3 although 3 now holds 6, which
  // must not count as a problem.
  records.emplace_back();
  NewPersonRecord& latest = at(records, 6);
  latest.sex = 'M';
  latest.indexRank = 6;
  latest.firstMarriage = 6;
  latest.duplicateLink = -3;
  at(records, 3).duplicateLink = 6;
  const CheckResult result = check(newPersonFile(records));
  EXPECT_EQ(result.problems, 0);
  EXPECT_EQ(result.lines, std::vector<std::string>{"checked 6 records: no problems"});
}

TEST(CheckNewPersonFile, ReportsEachProblemOnItsOwnLine) {
  struct Case {
    // Shown through SCOPED_TRACE when the case fails.
    const char* what;
    std::function<void(Records&)> damage;
    // The problem lines only; the loop below adds the closing line.
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"every pointer field is range-checked",
       [](Records& r) {
         // The damage is not made in record order, yet the expected lines are: the check goes by
         // record number and, within a record, by its own order of fields, sibling before
         // firstChild.
         at(r, 3).father = 6;
         at(r, 5).firstMarriage = 7;
         at(r, 5).otherMarriage = 8;
         at(r, 2).sibling = -1;
         // The lowest value an int16_t can hold.
         at(r, 2).firstChild = -32768;
       },
       {"record 2: sibling -1 is out of range 0 to 5",
        "record 2: firstChild -32768 is out of range 0 to 5",
        "record 3: father 6 is out of range 0 to 5",
        "record 5: firstMarriage 7 is out of range 0 to 5",
        "record 5: otherMarriage 8 is out of range 0 to 5"}},
      {"a spouse out of range is not followed",
       [](Records& r) { at(r, 4).spouse = 6; },
       {"record 4: spouse 6 is out of range 0 to 5",
        "record 5: spouse 4, but the spouse of record 4 is 6"}},
      {"spouses that do not name each other, seen from both sides",
       [](Records& r) { at(r, 5).spouse = 1; },
       {"record 4: spouse 5, but the spouse of record 5 is 1",
        "record 5: spouse 1, but the spouse of record 1 is 2"}},
      {"a spouse pointer to a record without a spouse",
       [](Records& r) { at(r, 3).spouse = 5; },
       {"record 3: spouse 5, but the spouse of record 5 is 4"}},
      {"a record married to itself",
       [](Records& r) { at(r, 3).spouse = 3; },
       {"record 3: spouse names the record itself"}},
      {"a rank held twice leaves another rank free",
       [](Records& r) { at(r, 5).indexRank = 3; },
       {"record 5: indexRank 3 is also held by record 1", "rank 5: held by no record"}},
      {"ranks outside 1 to the count",
       [](Records& r) {
         // Records 2 and 4 held ranks 1 and 2. Their new ranks are not entered in the table of
         // holders, so both old ranks also turn up as free.
         at(r, 2).indexRank = 0;
         at(r, 4).indexRank = 6;
       },
       {"record 2: indexRank 0 is out of range 1 to 5",
        "record 4: indexRank 6 is out of range 1 to 5", "rank 1: held by no record",
        "rank 2: held by no record"}},
      {"a duplicated person whose duplicate does not point back",
       [](Records& r) { at(r, 4).duplicateLink = 0; },
       {"record 3: duplicateLink 4, but the duplicateLink of record 4 is 0, not -3"}},
      {"a duplicate whose person does not point to it",
       [](Records& r) { at(r, 3).duplicateLink = 0; },
       {"record 4: duplicateLink -3, but record 3 was not split: its duplicateLink is 0"}},
      {"a pair of links with the same sign",
       [](Records& r) { at(r, 4).duplicateLink = 3; },
       {"record 3: duplicateLink 4, but the duplicateLink of record 4 is 3, not -3",
        "record 4: duplicateLink 3, but the duplicateLink of record 3 is 4, not -4"}},
      {"two duplicates naming a person that was never split",
       [](Records& r) {
         // With 3 holding no link, its old duplicate 4 and the added one, 5, are each reported,
         // while 3 itself gives no line.
         at(r, 3).duplicateLink = 0;
         at(r, 5).duplicateLink = -3;
       },
       {"record 4: duplicateLink -3, but record 3 was not split: its duplicateLink is 0",
        "record 5: duplicateLink -3, but record 3 was not split: its duplicateLink is 0"}},
      {"duplicate links out of range, the most negative one included",
       [](Records& r) {
         // Record 4 still names 3 and gives no line: the 9 is out of range but positive, which is
         // all a negative link asks of the record it names.
         at(r, 3).duplicateLink = 9;
         // Its absolute value, 32768, does not fit an int16_t, so this also tests that the check
         // computes it in a wider type.
         at(r, 1).duplicateLink = -32768;
       },
       {"record 1: duplicateLink -32768 is out of range -5 to 5",
        "record 3: duplicateLink 9 is out of range -5 to 5"}},
      {"a duplicate link naming its own record",
       [](Records& r) { at(r, 5).duplicateLink = -5; },
       {"record 5: duplicateLink -5 names the record itself"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh family, so no damage carries over to the next.
    Records records = soundFamily();
    c.damage(records);
    const CheckResult result = check(newPersonFile(records));
    std::vector<std::string> expected = c.expected;
    // The closing line follows from the number of expected problems, with the singular for exactly
    // one.
    expected.push_back("checked 5 records: " + std::to_string(c.expected.size()) +
                       (c.expected.size() == 1 ? " problem" : " problems"));
    EXPECT_EQ(result.lines, expected);
    EXPECT_EQ(result.problems, static_cast<int>(c.expected.size()));
  }
}

TEST(StructureProblems, RulesDecideWhatCountsAndHowMuchIsReported) {
  Records records = soundFamily();
  // One file carries damage of several kinds, and each case below sees only what its rules ask
  // for. The wrong sex byte, for instance, stays unreported under the default rules.
  at(records, 2).sex = 'X';
  at(records, 3).father = 9;
  // Breaks the pair of 3 and 4 with values that are in range, so it is reported only when pairs
  // are checked. The same holds for the spouse of record 5 below.
  at(records, 4).duplicateLink = 0;
  at(records, 5).spouse = 1;
  // Out of range, so it is reported whether pairs are checked or not, unless the check has already
  // stopped.
  at(records, 5).duplicateLink = -9;
  MemoryFileSystem files;
  files.addFile("db.kjq", newPersonFile(records));
  const std::unique_ptr<File> file = files.openForReading("db.kjq");

  const std::string sex = "record 2: sex 0x58 is not M, F or 0";
  const std::string father = "record 3: father 9 is out of range 0 to 5";
  const std::string duplicateRange = "record 5: duplicateLink -9 is out of range -5 to 5";
  struct Case {
    const char* what;
    StructureRules rules;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"kjdump's rules",
       {},
       {father, "record 3: duplicateLink 4, but the duplicateLink of record 4 is 0, not -3",
        "record 4: spouse 5, but the spouse of record 5 is 1",
        "record 5: spouse 1, but the spouse of record 1 is 2", duplicateRange}},
      {"pairs left alone, the sex byte checked",
       {.pairsNameEachOther = false, .sexChecked = true},
       {sex, father, duplicateRange}},
      {"the fuzz check's rules",
       {.pairsNameEachOther = false, .sexChecked = true, .firstProblemOnly = true},
       {sex}},
      {"the first problem only", {.firstProblemOnly = true}, {father}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same open file serves every case, as the check only reads it.
    EXPECT_EQ(structureProblems(*file, c.rules), c.expected);
  }

  // A file cut short stops a first-problem check before its records are read.
  MemoryFileSystem::Bytes cut = newPersonFile(records);
  // Leaves 544 of 545 bytes: four whole records and 108 bytes of the fifth. The damage inside the
  // records must not be reported as well.
  cut.pop_back();
  files.addFile("cut.kjq", cut);
  EXPECT_EQ(structureProblems(*files.openForReading("cut.kjq"), {.firstProblemOnly = true}),
            std::vector<std::string>{"file: length 544 bytes is not a whole number of 109-byte "
                                     "records: record 5 holds only 108 bytes"});
}

TEST(CheckNewPersonFile, FileThatIsNotWholeRecords) {
  MemoryFileSystem::Bytes bytes = newPersonFile(soundFamily());
  // 10 bytes over five records still count as five records (5.09 rounds to 5).
  MemoryFileSystem::Bytes shortOver = bytes;
  // The added bytes are reported as a piece of a record 6, but the closing line counts five.
  shortOver.resize(5 * 109 + 10, 0);
  EXPECT_EQ(check(shortOver).lines,
            (std::vector<std::string>{"file: length 555 bytes is not a whole number of 109-byte "
                                      "records: record 6 holds only 10 bytes",
                                      "checked 5 records: 1 problem"}));
  // 60 bytes over make a sixth record (5.55 rounds to 6), read as zeros: it has no rank.
  MemoryFileSystem::Bytes longOver = bytes;
  // Here the sixth record is checked like the others. Its zero pointers pass and its rank 0 does
  // not, which gives two lines beside the one for the length.
  longOver.resize(5 * 109 + 60, 0);
  EXPECT_EQ(
      check(longOver).lines,
      (std::vector<std::string>{"file: length 605 bytes is not a whole number of 109-byte "
                                "records: record 6 holds only 60 bytes",
                                "record 6: indexRank 0 is out of range 1 to 6",
                                "rank 6: held by no record", "checked 6 records: 3 problems"}));

  // A length of 0 is a whole number of records, so the only problem is that there are none.
  const CheckResult empty = check({});
  EXPECT_EQ(empty.problems, 1);
  EXPECT_EQ(empty.lines,
            (std::vector<std::string>{"file: no records", "checked 0 records: 1 problem"}));
}

TEST(CheckNewPersonFile, ConvertedDatabaseWithCollapseDeletionAndSecondMarriagePasses) {
  OldDatabase db;
  // Record 17, the first new record, is the child of cousins: her father's father and her
  // mother's mother are brother and sister.
  const int child = db.woman("CHILD", "ANNA");
  // The grandparents shared by both sides. Their children Ben and Sara each marry, and a child of
  // each marriage, Hans and Wilma, become the parents of Anna.
  const int grandfather = db.man("OLD", "ADAM");
  const int grandmother = db.woman("OLD", "EVE");
  db.marry(grandfather, grandmother);
  const int brother = db.man("OLD", "BEN");
  const int sister = db.woman("OLD", "SARA");
  db.addChild(grandmother, brother);
  db.addChild(grandmother, sister);
  const int brothersWife = db.woman("BAKER", "BETH");
  db.marry(brother, brothersWife);
  const int sistersHusband = db.man("CARTER", "CARL");
  db.marry(sistersHusband, sister);
  const int husband = db.man("OLD", "HANS");
  db.addChild(brothersWife, husband);
  const int wife = db.woman("CARTER", "WILMA");
  db.addChild(sister, wife);
  db.marry(husband, wife);
  db.addChild(wife, child);
  // Adds a person and deletes it at once, so that the conversion also meets a deleted record.
  db.deletePerson(db.man("GONE"));
  // The second wife is married to the number returned here, not to the husband's own number.
  const int secondMarriage = db.nextMarriage(sistersHusband);
  db.marry(secondMarriage, db.woman("DAVIS", "DORA"));

  const MemoryFileSystem::Bytes converted = convertDatabase(db);
  // Stops the test if the length is uneven, since the division below would then hide the
  // remainder.
  ASSERT_EQ(converted.size() % 109, 0u);
  const size_t count = converted.size() / 109;
  // The collapse was repaired: the file holds one more record than the old file had persons.
  ASSERT_EQ(count, static_cast<size_t>(db.lastRecord() - 16 + 1));
  // The default rules apply, so pairs and ranks are checked too: the links the repair made must
  // answer each other, and each rank must have one holder.
  const CheckResult result = check(converted);
  EXPECT_EQ(result.problems, 0);
  EXPECT_EQ(result.lines,
            std::vector<std::string>{"checked " + std::to_string(count) + " records: no problems"});
}

}  // namespace
}  // namespace kjconv
