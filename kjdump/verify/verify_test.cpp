#include "kjdump/verify/verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/records/coding.h"
#include "examples/sample_database.h"
#include "kjconv/conversion_run.h"
#include "kjconv/run_report.h"
#include "newdb/new_person_record.h"
#include "testing/converted_file.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/synthetic_database.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

using Bytes = MemoryFileSystem::Bytes;

VerifyResult verifyFiles(const Bytes& personFile, const Bytes& nameFile, const Bytes& converted) {
  MemoryFileSystem files;
  files.addFile("db.DA1", personFile);
  files.addFile("db.DA4", nameFile);
  files.addFile("db.kjq", converted);
  return verifyConversion(*files.openForReading("db.DA1"), *files.openForReading("db.DA4"),
                          *files.openForReading("db.kjq"));
}

VerifyResult verify(const OldDatabase& db, const Bytes& converted) {
  return verifyFiles(db.personFile(), db.nameFile(), converted);
}

// What a whole conversion of these old files leaves: the new person file, or the records a run
// that stops had written.
struct Conversion {
  bool completed = false;
  Bytes file;
};

Conversion runConversion(const Bytes& personFile, const Bytes& nameFile) {
  MemoryFileSystem files;
  files.addFile("db.DA1", personFile);
  files.addFile("db.DA4", nameFile);
  VirtualConsole console;
  console.type("db");
  console.type("Y");
  FixedClock clock;
  RunReport report;
  const int status = conversionRun(console, files, clock, report);
  if (status == kExitCompleted) {
    return {true, files.contents("db.kjq")};
  }
  EXPECT_EQ(status, kExitIncomplete) << console.transcript();
  EXPECT_TRUE(report.partialRecords) << console.transcript();
  return {false, report.partialRecords ? files.contents(*report.partialRecords) : Bytes{}};
}

// The new person file that a whole conversion of these old files writes.
Bytes convertFiles(const Bytes& personFile, const Bytes& nameFile) {
  const Conversion conversion = runConversion(personFile, nameFile);
  EXPECT_TRUE(conversion.completed);
  return conversion.file;
}

NewPersonRecord recordOf(const Bytes& file, int number) {
  return decodeNewPersonRecord(
      std::span<const uint8_t>(file).subspan(static_cast<size_t>(number - 1) * 109, 109));
}

std::vector<std::string> differences(const VerifyResult& result) {
  std::vector<std::string> lines;
  for (const VerifyDifference& difference : result.differences) {
    lines.push_back(difference.text);
  }
  return lines;
}

std::vector<std::string> inherited(const VerifyResult& result) {
  std::vector<std::string> lines;
  for (const InheritedProblem& problem : result.inherited) {
    lines.push_back(problem.text);
  }
  return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The converted file with record `number` changed.
Bytes changed(Bytes file, int number, const std::function<void(NewPersonRecord&)>& change) {
  const auto start = file.begin() + static_cast<std::ptrdiff_t>((number - 1) * 109);
  NewPersonRecord record = recordOf(file, number);
  change(record);
  const NewRecordBytes bytes = encodeNewPersonRecord(record);
  std::copy(bytes.begin(), bytes.end(), start);
  return file;
}

// The sample: old records 17 to 31 become new records 1 to 15 (the deleted old record 25 the
// blank record 9), and Henry Charles Ashcroft, new record 4, is split into the duplicate 16,
// which takes over his wife Grace (7) and his son William John (10).
class SampleConversion : public testing::Test {
 protected:
  const OldDatabase db = sampleDatabase();
  const Bytes converted = convertDatabase(db);
};

TEST_F(SampleConversion, HoldsEveryPersonRelationAndRank) {
  const VerifyResult result = verify(db, converted);
  EXPECT_TRUE(result.holds()) << testing::PrintToString(differences(result));
  EXPECT_TRUE(result.inherited.empty());
  EXPECT_EQ(result.lastRecord, 31);
  EXPECT_EQ(result.converted, 15);
  EXPECT_EQ(result.records, 16);
  // Counted by hand from the family: eight children with a father (Thomas's three, Henry's
  // William, George's Charlotte and Bartholomew, William's two daughters), five couples
  // (George's second marriage among them), and the same eight children on their mothers'
  // chains.
  const std::pair<VerifyKind, int> checked[] = {
      {VerifyKind::Records, 16},   {VerifyKind::Persons, 14}, {VerifyKind::Deleted, 1},
      {VerifyKind::Duplicates, 1}, {VerifyKind::Fathers, 8},  {VerifyKind::Spouses, 5},
      {VerifyKind::Mothers, 8},    {VerifyKind::Ranks, 16},
  };
  for (const auto& [kind, count] : checked) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(result.count(kind).checked, count);
    EXPECT_EQ(result.count(kind).differing, 0);
  }
}

// Each tampering is found and named by the record it concerns. The sample's ranks, from its
// sort keys: Eleanor (5) 1, Henry Charles (4) 2 and his duplicate (16) 3, J (6) 4, Mary
// Elizabeth (1) 5, Thomas (2) 6.
TEST_F(SampleConversion, FindsEachTamperingNamingTheRecord) {
  OldDatabase names = db;
  const int16_t mary = names.nameItem("Mary");
  const int16_t thomas = names.nameItem("Thomas");
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> differences;
  };
  const std::string henry = "new record 4 (old record 20, Henry Charles Ashcroft)";
  const std::string william = "new record 10 (old record 26, William John Ashcroft)";
  const std::string amongHenrys =
      ", its place among the 2 records with the sort key \"ASHCROFT HENRY CHARLES1824\" in the "
      "order of their insertion";
  const std::string notReached =
      ": a child of new record 3 (old record 19, Mary Fox) in the old file, but her first child "
      "and its siblings do not reach it";
  const Case cases[] = {
      {"a name reference",
       changed(converted, 2, [&](NewPersonRecord& r) { r.givenNamesRef = mary; }),
       {"new record 2 (old record 18, Thomas Ashcroft): givenNamesRef " + std::to_string(mary) +
        " \"Mary\", expected " + std::to_string(thomas) + " \"Thomas\""}},
      {"a date",
       changed(converted, 10, [](NewPersonRecord& r) { r.event1Date = 1853; }),
       {william + ": event1Date 1853, expected 1852"}},
      // Henry's sister Eleanor and brother J hang from his sibling link.
      {"a sibling link",
       changed(converted, 4, [](NewPersonRecord& r) { r.sibling = 0; }),
       {henry + ": sibling 0, expected 5 (Eleanor Ashcroft)",
        "new record 5 (old record 21, Eleanor Ashcroft)" + notReached,
        "new record 6 (old record 22, J Ashcroft)" + notReached}},
      {"a father link",
       changed(converted, 10, [](NewPersonRecord& r) { r.father = 0; }),
       {william + ": father 0, expected 16 (duplicate of new record 4, Henry Charles Ashcroft)",
        william + ": its father in the old file is old record 20 (new record 4, Henry Charles "
                  "Ashcroft), but its father pointer is 0"}},
      // The person split into it still names it.
      {"a duplicate's link",
       changed(converted, 16, [](NewPersonRecord& r) { r.duplicateLink = 0; }),
       {"new record 16 (duplicate of new record 4, Henry Charles Ashcroft): duplicateLink 0, "
        "expected -4"}},
      {"a rank given twice",
       changed(converted, 2, [](NewPersonRecord& r) { r.indexRank = 5; }),
       {"new record 2 (old record 18, Thomas Ashcroft): indexRank 5, which new record 1 holds too",
        "rank 6 is held by no record"}},
      {"two ranks exchanged",
       changed(changed(converted, 4, [](NewPersonRecord& r) { r.indexRank = 1; }), 5,
               [](NewPersonRecord& r) { r.indexRank = 2; }),
       {"new record 5 (old record 21, Eleanor Ashcroft): rank 2 with the sort key "
        "\"ASHCROFT ELEANOR1827\", after the key \"ASHCROFT HENRY CHARLES1824\" of rank 1",
        henry + ": indexRank 1, expected 2 by its sort key \"ASHCROFT HENRY CHARLES1824\""}},
      // Henry Charles is inserted before his duplicate, and two equal keys keep the order of
      // their insertion.
      {"the ranks of two equal keys exchanged",
       changed(changed(converted, 4, [](NewPersonRecord& r) { r.indexRank = 3; }), 16,
               [](NewPersonRecord& r) { r.indexRank = 2; }),
       {henry + ": indexRank 3, expected 2" + amongHenrys,
        "new record 16 (duplicate of new record 4, Henry Charles Ashcroft): indexRank 2, "
        "expected 3" +
            amongHenrys}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const VerifyResult result = verify(db, c.file);
    EXPECT_FALSE(result.holds());
    EXPECT_EQ(differences(result), c.differences);
  }
}

TEST_F(SampleConversion, FindsTwoRecordsSwapped) {
  // George Augustus's second marriage record (12) and his wife Wilhelmina (13).
  Bytes swapped = converted;
  std::swap_ranges(swapped.begin() + 11 * 109, swapped.begin() + 12 * 109,
                   swapped.begin() + 12 * 109);
  const VerifyResult result = verify(db, swapped);
  const std::vector<std::string> lines = differences(result);
  const std::string george = "new record 12 (old record 28, George Augustus Blackwood)";
  const std::string wilhelmina = "new record 13 (old record 29, Wilhelmina Ng)";
  EXPECT_TRUE(holds(lines, george + ": sex F, expected M"));
  EXPECT_TRUE(holds(lines, wilhelmina + ": sex M, expected F"));
  // Each now names itself as its spouse.
  EXPECT_TRUE(holds(lines, george + ": married in the old file to " + wilhelmina +
                               ", but the spouse pointers are 12 and 13"));
  EXPECT_EQ(result.count(VerifyKind::Persons).differing, 2);
  EXPECT_EQ(result.count(VerifyKind::Spouses).differing, 1);
  for (const VerifyDifference& difference : result.differences) {
    EXPECT_TRUE(difference.newRecord == 12 || difference.newRecord == 13) << difference.text;
  }
}

// The sample's one collapse repair, split of Henry Charles (4) found from his son William
// John (10), left out: Henry keeps his wife Grace (7) and his son, no duplicate 16 follows, and
// the ranks are those of the other records (the duplicate had rank 3).
TEST_F(SampleConversion, FindsTheRepairLeftOut) {
  Bytes unrepaired = changed(converted, 4, [](NewPersonRecord& r) {
    r.spouse = 7;
    r.firstChild = 10;
    r.duplicateLink = 0;
  });
  unrepaired = changed(unrepaired, 7, [](NewPersonRecord& r) { r.spouse = 4; });
  unrepaired = changed(unrepaired, 10, [](NewPersonRecord& r) { r.father = 4; });
  unrepaired.resize(15 * 109);
  for (int r = 1; r <= 15; ++r) {
    unrepaired = changed(unrepaired, r, [](NewPersonRecord& record) {
      record.indexRank = static_cast<int16_t>(record.indexRank - (record.indexRank > 3 ? 1 : 0));
    });
  }
  const std::string henry = "new record 4 (old record 20, Henry Charles Ashcroft)";
  EXPECT_EQ(differences(verify(db, unrepaired)),
            (std::vector<std::string>{
                henry + ": spouse 7 (Grace Fiennes-Clinton), expected 0",
                henry + ": firstChild 10 (William John Ashcroft), expected 0",
                henry + ": duplicateLink 0, expected 16",
                "new record 7 (old record 23, Grace Fiennes-Clinton): spouse 4 (Henry Charles "
                "Ashcroft), expected 16",
                "new record 10 (old record 26, William John Ashcroft): father 4 (Henry Charles "
                "Ashcroft), expected 16",
                "collapse #1 between 4 and 10 (Parent to Child link) splits " + henry +
                    " into new record 16, which the new file lacks",
            }));
}

// A duplicate of J (6) that no collapse repair makes, appended as record 17 with the rank
// the order gives it beside J (rank 4).
TEST_F(SampleConversion, FindsADuplicateNoRepairMakes) {
  Bytes extra = changed(converted, 6, [](NewPersonRecord& r) { r.duplicateLink = 17; });
  extra.insert(extra.end(), extra.begin() + 5 * 109, extra.begin() + 6 * 109);
  for (int r = 1; r <= 16; ++r) {
    extra = changed(extra, r, [](NewPersonRecord& record) {
      record.indexRank = static_cast<int16_t>(record.indexRank + (record.indexRank > 4 ? 1 : 0));
    });
  }
  extra = changed(extra, 17, [](NewPersonRecord& r) {
    r.duplicateLink = -6;
    r.indexRank = 5;
  });
  EXPECT_EQ(differences(verify(db, extra)),
            (std::vector<std::string>{
                "new record 6 (old record 22, J Ashcroft): duplicateLink 17, expected 0",
                "new record 17 (a duplicate): no collapse repair makes it: the collapse check "
                "makes 1 repair, and after them it finds no collapse",
            }));
}

// Each field of the record layout, tampered in the blank record 9 one at a time, gives exactly
// one difference that names the field; the others it brings along are of the ranks, where a
// name or a date changes the sort key. A field added to the layout is compared, or this fails.
TEST_F(SampleConversion, ComparesEveryFieldOfTheLayout) {
  forEachField(new_layout::kFields, [&](const auto& field) {
    SCOPED_TRACE(field.name);
    Bytes tampered = converted;
    tampered[8 * 109 + field.offset] ^= 0x01;
    int naming = 0;
    for (const VerifyDifference& difference : verify(db, tampered).differences) {
      if (difference.text.find(std::string(": ") + field.name + " ") != std::string::npos) {
        ++naming;
        EXPECT_NE(difference.text.find("new record 9 "), std::string::npos) << difference.text;
      } else {
        EXPECT_EQ(difference.kind, VerifyKind::Ranks) << difference.text;
      }
    }
    EXPECT_EQ(naming, 1);
  });
}

TEST_F(SampleConversion, FindsEverySingleByteChange) {
  for (size_t offset = 0; offset < converted.size(); ++offset) {
    Bytes tampered = converted;
    tampered[offset] ^= static_cast<uint8_t>(1u << (offset % 8));
    EXPECT_FALSE(verify(db, tampered).holds())
        << "record " << offset / 109 + 1 << ", offset " << offset % 109;
  }
}

// Equal keys included: Henry Charles (4) and his duplicate (16).
TEST_F(SampleConversion, FindsEverySwapOfTwoRanks) {
  for (int a = 1; a <= 16; ++a) {
    for (int b = a + 1; b <= 16; ++b) {
      const int16_t rankA = recordOf(converted, a).indexRank;
      const int16_t rankB = recordOf(converted, b).indexRank;
      Bytes swapped = changed(converted, a, [&](NewPersonRecord& r) { r.indexRank = rankB; });
      swapped = changed(swapped, b, [&](NewPersonRecord& r) { r.indexRank = rankA; });
      EXPECT_FALSE(verify(db, swapped).holds()) << a << " and " << b;
    }
  }
}

TEST_F(SampleConversion, FindsMissingRecordsAndRanksNeverWritten) {
  Bytes cut = converted;
  cut.resize(13 * 109);
  const VerifyResult cutShort = verify(db, cut);
  EXPECT_EQ(differences(cutShort).front(),
            "the new file ends after record 13: new records 14 to 15, converted from old "
            "records 30 to 31, are missing");
  EXPECT_EQ(cutShort.count(VerifyKind::Persons).differing, 2);
  // The duplicate 16 is gone too.
  EXPECT_EQ(cutShort.count(VerifyKind::Duplicates).differing, 1);

  Bytes unranked = converted;
  for (int r = 1; r <= 16; ++r) {
    unranked = changed(unranked, r, [](NewPersonRecord& record) { record.indexRank = 0; });
  }
  EXPECT_EQ(
      differences(verify(db, unranked)),
      std::vector<std::string>{"no record has a rank: the alphabetical order was not stored"});
}

// An old file with the problems the conversion repairs or carries over: the new file holds
// what the rules give, and the problems are listed apart.
TEST(VerifyConversion, ListsTheOldFilesProblemsAsInherited) {
  OldDatabase db;
  const int al = db.man("Adams", "Al");
  const int bea = db.woman("Adams", "Bea");
  db.marry(al, bea);
  const int cy = db.man("Adams", "Cy");
  db.addChild(bea, cy);
  db.at(cy).father = 99;
  const int di = db.woman("Baker", "Di");
  db.at(di).flags |= 0x01;
  db.at(di).spouse = static_cast<int16_t>(al);
  db.at(di).firstMarriage = static_cast<int16_t>(di);
  const int eve = db.woman("Cole", "Eve");
  db.at(eve).flags |= 0x01;
  const int gone = db.man("Gone");
  db.deletePerson(gone);
  db.at(gone).sibling = static_cast<int16_t>(al);
  const int gil = db.man("Dunn", "Gil");
  db.at(db.man("Dunn", "Hal")).father = static_cast<int16_t>(gil);
  db.woman("Zed");

  const VerifyResult result = verify(db, convertDatabase(db));
  EXPECT_TRUE(result.holds()) << testing::PrintToString(differences(result));
  EXPECT_EQ(inherited(result),
            (std::vector<std::string>{
                "old record 19 (new record 3, Cy Adams): father pointer 99 lies outside the "
                "person records 17 to 25; the conversion cleared it",
                "old record 19 (new record 3, Cy Adams): on the children chain of old record 18 "
                "(new record 2, Bea Adams), but its father pointer is 99, not her husband's "
                "record 17",
                "old record 20 (new record 4, Di Baker): one-sided spouse pointer: it names old "
                "record 17 (new record 1, Al Adams), whose spouse pointer is 18",
                "old record 21 (new record 5, Eve Cole): its flags (0x81) record a spouse, but "
                "its spouse pointer is 0; it stays without a spouse",
                "old record 22 (deleted, new record 6): a deleted record that holds pointers "
                "(sibling 17); its new record is blank",
                "old record 24 (new record 8, Hal Dunn): its father, old record 23 (new record 7, "
                "Gil Dunn), has no spouse: no mother's children chain leads to it",
            }));
}

// The walk of the deleted chain stops at a link outside the person records or back to a
// record already on it; where it stopped is inherited.
TEST(VerifyConversion, ListsWhereTheDeletedChainBreaksOff) {
  OldDatabase db;
  db.woman("Ash", "Ann");
  db.deletePerson(db.man("Gone"));
  db.woman("Zed");
  const std::pair<std::pair<size_t, int16_t>, std::string> cases[] = {
      // Old record 18 links to itself (the link of version 1.20 at offset 43).
      {{17 * 64 + 43, 18},
       "old record 18 (deleted, new record 2): the link to the next deleted record, 18, names a "
       "record already on the chain; the chain of deleted records ends there"},
      {{6, 40},
       "header: deletedHead, 40, lies outside the person records 17 to 19; the chain of deleted "
       "records ends there"},
  };
  for (const auto& [change, line] : cases) {
    SCOPED_TRACE(line);
    Bytes personFile = db.personFile();
    encodeInt16(personFile, change.first, change.second);
    const VerifyResult result =
        verifyFiles(personFile, db.nameFile(), convertFiles(personFile, db.nameFile()));
    EXPECT_TRUE(result.holds()) << testing::PrintToString(differences(result));
    EXPECT_EQ(inherited(result), std::vector<std::string>{line});
  }

  // A file of ten records holds no person record: the converter refuses it.
  Bytes headerOnly = db.personFile();
  headerOnly.resize(10 * 64);
  EXPECT_EQ(differences(verifyFiles(headerOnly, db.nameFile(), {})),
            std::vector<std::string>{"the old file holds no person records (they start at "
                                     "record 17): the conversion converts nothing"});
}

// Generated families with cousin marriages, each repaired by a duplicate, deleted persons, and
// second marriages.
TEST(VerifyConversion, HoldsForGeneratedDatabases) {
  const SyntheticOptions cases[] = {
      {.persons = 300, .collapses = 0, .deleted = 3, .seed = 1},
      {.persons = 2000, .collapses = 6, .deleted = 20, .seed = 7},
      {.persons = 6000, .collapses = 25, .deleted = 60, .seed = 3},
  };
  for (const SyntheticOptions& options : cases) {
    SCOPED_TRACE(options.persons);
    const SyntheticDatabase synthetic = syntheticDatabase(options);
    const VerifyResult result = verify(synthetic.database, convertDatabase(synthetic.database));
    EXPECT_TRUE(result.holds()) << testing::PrintToString(differences(result));
    EXPECT_TRUE(result.inherited.empty()) << testing::PrintToString(inherited(result));
    EXPECT_EQ(result.converted, options.persons);
    EXPECT_EQ(result.count(VerifyKind::Deleted).checked, options.deleted);
    EXPECT_GE(result.count(VerifyKind::Duplicates).checked, synthetic.cousinMarriages);
    EXPECT_GT(result.count(VerifyKind::Mothers).checked, options.persons / 3);
  }
}

// Damage spread over a generated family: pointers out of range, spouses that no longer name
// each other, children re-hung. The conversion repairs what it can and the collapse repairs
// follow the damaged links; the new file still holds what the rules give.
TEST(VerifyConversion, HoldsForADamagedGeneratedDatabase) {
  SyntheticDatabase synthetic =
      syntheticDatabase({.persons = 3000, .collapses = 10, .deleted = 30, .seed = 9});
  OldDatabase& db = synthetic.database;
  for (int r = 40; r < db.lastRecord(); r += 37) {
    OldPersonRecord& record = db.at(r);
    switch (r % 4) {
      case 0:
        record.sibling = 20000;
        break;
      case 1:
        record.spouse = static_cast<int16_t>(r - 5);
        break;
      case 2:
        record.father = static_cast<int16_t>(r + 11);
        break;
      default:
        record.flags ^= 0x01;
        break;
    }
  }
  const VerifyResult result = verify(db, convertDatabase(db));
  EXPECT_TRUE(result.holds()) << testing::PrintToString(differences(result));
  EXPECT_GT(result.inherited.size(), 60u);
}

// First cousins Carl (5), Bea's son, and Cora (6), Adam's daughter, married; Cora's brother
// Dan (7) has a spouse pointer that names his aunt Bea (3), who does not name him. Bea is split
// for her brother Adam (1), reached first; Dan is split for Carl, whom he holds as his first
// child; his duplicate (11) then has Bea as its wife, so she is reached again as a spouse and
// split a second time.
TEST(VerifyConversion, HoldsForAPersonSplitTwice) {
  OldDatabase db;
  const int adam = db.man("Ames", "Adam");
  const int ann = db.woman("Ames", "Ann");
  const int bea = db.woman("Birch", "Bea");
  const int ben = db.man("Birch", "Ben");
  const int carl = db.man("Birch", "Carl");
  const int cora = db.woman("Ames", "Cora");
  const int dan = db.man("Ames", "Dan");
  const int gus = db.man("Ames", "Gus");
  const int gwen = db.woman("Ames", "Gwen");
  db.marry(adam, ann);
  db.marry(ben, bea);
  db.marry(gus, gwen);
  db.marry(carl, cora);
  db.addChild(gwen, adam);
  db.addChild(gwen, bea);
  db.addChild(bea, carl);
  db.addChild(ann, cora);
  db.addChild(ann, dan);
  db.at(dan).spouse = static_cast<int16_t>(bea);
  db.at(dan).flags |= 0x01;

  const Bytes converted = convertDatabase(db);
  const VerifyResult result = verify(db, converted);
  EXPECT_TRUE(result.holds()) << testing::PrintToString(differences(result));
  ASSERT_EQ(result.records, 12);
  EXPECT_EQ(recordOf(converted, 3).duplicateLink, 12);
  EXPECT_EQ(recordOf(converted, 10).duplicateLink, -3);
  EXPECT_EQ(recordOf(converted, 11).duplicateLink, -7);
  EXPECT_EQ(recordOf(converted, 12).duplicateLink, -3);
  EXPECT_EQ(result.count(VerifyKind::Duplicates).checked, 3);
}

// Rewired links: a man (1) and his son (2) each name the other as father, the son's second
// marriage record (6) is also the man's next sibling, the son's wife (4) names the man as her
// first child, and the man's daughter (3) names the son's wife as her spouse. The son is split
// into 8, the man into 9, and then the duplicate 8, whose wife is reached before it, into 10.
TEST(VerifyConversion, HoldsForADuplicateSplit) {
  OldDatabase db;
  const int man = db.man("Moss", "Max");
  const int son = db.man("Moss", "Sid");
  const int daughter = db.woman("Moss", "Dee");
  const int sonsWife = db.woman("Moss", "Wyn");
  const int youngerSon = db.man("Moss", "Yul");
  const int sonAgain = db.man("Moss", "Sid");
  const int wife = db.woman("Moss", "Mae");
  const auto set = [&](int record, int father, int spouse, int firstMarriage, int otherMarriage,
                       int sibling, int coupleWordB) {
    OldPersonRecord& r = db.at(record);
    r.father = static_cast<int16_t>(father);
    r.spouse = static_cast<int16_t>(spouse);
    r.flags |= spouse != 0 ? 0x01 : 0x00;
    r.firstMarriage = static_cast<int16_t>(firstMarriage);
    r.otherMarriage = static_cast<int16_t>(otherMarriage);
    r.sibling = static_cast<int16_t>(sibling);
    r.coupleWordB = static_cast<int16_t>(coupleWordB);
  };
  set(man, son, wife, man, 0, sonAgain, 0);
  set(son, man, sonsWife, son, sonAgain, daughter, 0);
  set(daughter, man, sonsWife, daughter, 0, youngerSon, 0);
  set(sonsWife, 0, son, sonsWife, 0, 0, man);
  set(youngerSon, man, 0, 0, 0, 0, 0);
  set(sonAgain, son, 0, son, 0, 0, 0);
  set(wife, 0, man, wife, 0, 0, son);

  const Bytes converted = convertDatabase(db);
  const VerifyResult result = verify(db, converted);
  EXPECT_TRUE(result.holds()) << testing::PrintToString(differences(result));
  ASSERT_EQ(result.records, 10);
  const std::pair<int, int16_t> links[] = {{1, 9}, {2, 8}, {8, 10}, {9, -1}, {10, -8}};
  for (const auto& [record, link] : links) {
    EXPECT_EQ(recordOf(converted, record).duplicateLink, link) << record;
  }
}

// Peter (1) married twice, his second marriage record (3) to Wanda (5); Peter and Wanda are
// children of Fred (4), who has no recorded wife. Peter is split from Fred, whom the pass
// reaches through Peter's second marriage before it looks up from Peter; the split keeps his
// father and his marriage chain, so the next pass finds the same collapse and the run ends,
// leaving the ten records it wrote and no ranks.
OldDatabase collapseThatComesBack() {
  OldDatabase db;
  const int peter = db.man("Ross", "Peter");
  const int ruth = db.woman("Ross", "Ruth");
  db.marry(peter, ruth);
  const int peterAgain = db.nextMarriage(peter);
  const int fred = db.man("Ross", "Fred");
  const int wanda = db.woman("Ross", "Wanda");
  db.marry(peterAgain, wanda);
  db.at(peter).father = static_cast<int16_t>(fred);
  db.at(wanda).father = static_cast<int16_t>(fred);
  const int son = db.man("Ross", "Sam");
  db.marry(son, db.woman("Ross", "Sue"));
  const int sonAgain = db.nextMarriage(son);
  db.marry(sonAgain, db.woman("Ross", "Tess"));
  db.addChild(ruth, son);
  return db;
}

TEST(VerifyConversion, ARunThatEndsInTheCollapseCheckLeavesNoRanks) {
  const OldDatabase db = collapseThatComesBack();
  const Conversion conversion = runConversion(db.personFile(), db.nameFile());
  ASSERT_FALSE(conversion.completed);
  const VerifyResult result = verify(db, conversion.file);
  EXPECT_TRUE(result.holds()) << testing::PrintToString(differences(result));
  EXPECT_EQ(result.records, 10);
  EXPECT_EQ(result.stopped,
            "the collapse check makes 1 repair and then ends the run: collapse #2 between 1 and 4 "
            "(Child to Parent link) comes back after its repair");
  const std::vector<std::string> report = verifyReport(result);
  ASSERT_GE(report.size(), 3u);
  EXPECT_EQ(report[report.size() - 4],
            "ranks          10 checked, none differ: none ranked, as the run ends before the "
            "alphabetical order");
  EXPECT_EQ(report[report.size() - 2], "stopped     " + result.stopped);
  EXPECT_EQ(report.back(),
            "verified: the new file holds every person of the old file with all its data, as "
            "the run that ends in the collapse check leaves it, without ranks");

  // A rank is a difference there, and so is a file that holds no more than the run wrote but
  // goes on as if the collapse check had ended.
  const Bytes ranked = changed(conversion.file, 2, [](NewPersonRecord& r) { r.indexRank = 1; });
  EXPECT_EQ(
      differences(verify(db, ranked)),
      std::vector<std::string>{"new record 2 (old record 18, Ruth Ross): indexRank 1, but the "
                               "run ends in the collapse check before any rank is written"});
}

// A random old database of a few dozen persons in couples, children and further marriages,
// some deleted, with names from a small list so that many keys are equal; then damage: any
// pointer of a record may name any record, 0, one outside the file or a deleted one, and a
// flags byte may change.
OldDatabase randomDatabase(std::mt19937& rng) {
  const auto below = [&](int bound) {
    return static_cast<int>(rng() % static_cast<unsigned>(bound));
  };
  const int16_t versions[] = {110, 119, 120, 121};
  OldDatabase db(versions[below(4)]);
  const char* const surnames[] = {"Ames", "ames", " Berg ", "Cole+Jr",
                                  "",     "1st",  "Zed",    "Vandermeulen-Ox"};
  const char* const given[] = {"Ann", "Ben", "", "Cy Di", "Ed+", "Flo"};
  const uint32_t dates[] = {0, 1850, 1850, 15000001, 0xFFFFFF, 1001};
  const int persons = 20 + below(40);
  std::vector<int> records;
  for (int i = 0; i < persons; ++i) {
    const bool female = below(2) == 0;
    const char* surname = surnames[below(8)];
    const char* givenName = given[below(6)];
    const int r = female ? db.woman(surname, givenName) : db.man(surname, givenName);
    OldPersonRecord& record = db.at(r);
    record.event1Date = dates[below(6)];
    record.thirdNameRef = below(4) == 0 ? db.nameItem("Third") : 0;
    // Every word and byte the conversion carries over, and both halves of the couple data,
    // with values of their own.
    const auto word = [&] { return static_cast<int16_t>(below(65536) - 32768); };
    for (int16_t* carried : {&record.event1Ref, &record.event2Ref, &record.event3Ref,
                             &record.event4Ref, &record.coupleWordA}) {
      *carried = word();
    }
    for (uint32_t* date :
         {&record.event2Date, &record.event3Date, &record.event4Date, &record.coupleDate}) {
      *date = static_cast<uint32_t>(below(1 << 24));
    }
    for (uint8_t& byte : record.auxCode) {
      byte = static_cast<uint8_t>(below(256));
    }
    for (auto* value : {&record.auxValue1, &record.auxValue2}) {
      for (uint8_t& byte : *value) {
        byte = static_cast<uint8_t>(below(256));
      }
    }
    record.coupleByte = static_cast<uint8_t>(below(256));
    if (!female) {
      record.coupleWordB = word();
    }
    records.push_back(r);
  }
  const auto any = [&] { return records[static_cast<size_t>(below(persons))]; };
  const auto female = [&](int r) { return (db.at(r).flags & 0x80) != 0; };
  std::vector<int> wives;
  for (int i = 0; i < persons / 2; ++i) {
    int husband = any();
    const int wife = any();
    if (female(husband) || !female(wife) || db.at(wife).spouse != 0) {
      continue;
    }
    if (db.at(husband).spouse != 0) {
      husband = db.nextMarriage(husband);
    }
    db.marry(husband, wife, db.at(husband).coupleDate);
    wives.push_back(wife);
  }
  for (const int child : records) {
    const int mother =
        wives.empty() ? 0 : wives[static_cast<size_t>(below(static_cast<int>(wives.size())))];
    if (mother != 0 && mother != child && db.at(mother).spouse != child && below(3) != 0 &&
        db.at(child).father == 0) {
      db.addChild(mother, child);
    }
  }
  for (int i = below(4); i > 0; --i) {
    db.deletePerson(any());
  }
  const int last = db.lastRecord();
  for (const int r : records) {
    OldPersonRecord& record = db.at(r);
    int16_t* const pointers[] = {&record.father,        &record.spouse,  &record.firstMarriage,
                                 &record.otherMarriage, &record.sibling, &record.coupleWordB};
    for (int16_t* pointer : pointers) {
      if (below(25) == 0) {
        *pointer = static_cast<int16_t>(below(4) == 0 ? below(last + 6) - 3 : any());
      }
    }
    if (below(20) == 0) {
      record.flags ^= static_cast<uint8_t>(1u << below(8));
    }
  }
  return db;
}

// The restated rules and the converter agree on random damaged databases, runs that end in the
// collapse check and records split twice among them.
TEST(VerifyConversion, HoldsForRandomDamagedDatabases) {
  std::mt19937 rng(2024);
  std::map<std::string, int> seen;
  for (int round = 0; round < 1000; ++round) {
    const OldDatabase db = randomDatabase(rng);
    const Conversion conversion = runConversion(db.personFile(), db.nameFile());
    const VerifyResult result = verify(db, conversion.file);
    ASSERT_TRUE(result.holds()) << "round " << round << ": "
                                << testing::PrintToString(differences(result));
    EXPECT_EQ(result.stopped.empty(), conversion.completed) << round;
    ++seen[conversion.completed ? "completed" : "stopped"];
    // Duplicates by the record split into them, as their links name it.
    std::map<int, int> splits;
    for (int n = result.converted + 1; n <= result.records; ++n) {
      ++splits[-recordOf(conversion.file, n).duplicateLink];
    }
    for (const auto& [from, count] : splits) {
      if (count > 1) {
        ++seen["a record split twice"];
      }
    }
  }
  for (const char* what : {"completed", "stopped", "a record split twice"}) {
    EXPECT_GT(seen[what], 0) << what;
  }
}

}  // namespace
}  // namespace kjconv
