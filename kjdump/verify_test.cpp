#include "kjdump/verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/records/coding.h"
#include "examples/sample_database.h"
#include "kjconv/conversion_run.h"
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
  const NameTextFile names = loadNameTextFile(*files.openForReading("db.DA4"));
  return verifyConversion(*files.openForReading("db.DA1"), names, *files.openForReading("db.kjq"));
}

VerifyResult verify(const OldDatabase& db, const Bytes& converted) {
  return verifyFiles(db.personFile(), db.nameFile(), converted);
}

// The new person file that a whole conversion of these old files writes.
Bytes convertFiles(const Bytes& personFile, const Bytes& nameFile) {
  MemoryFileSystem files;
  files.addFile("db.DA1", personFile);
  files.addFile("db.DA4", nameFile);
  VirtualConsole console;
  console.type("db");
  console.type("Y");
  FixedClock clock;
  EXPECT_EQ(conversionRun(console, files, clock), kExitCompleted) << console.transcript();
  return files.contents("db.kjq");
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
  NewPersonRecord record = decodeNewPersonRecord(std::span<const uint8_t>(&*start, 109));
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
        "\"ASHCROFT ELEANOR1827\", after the key \"ASHCROFT HENRY CHARLES1824\" of rank 1"}},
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

TEST_F(SampleConversion, FindsADuplicateThatStandsForNobody) {
  Bytes unlinked = changed(converted, 16, [](NewPersonRecord& r) { r.duplicateLink = 0; });
  unlinked = changed(unlinked, 4, [](NewPersonRecord& r) { r.duplicateLink = 0; });
  const std::vector<std::string> lines = differences(verify(db, unlinked));
  EXPECT_TRUE(holds(lines,
                    "new record 16 (a duplicate): stands for no person: its duplicateLink is 0, "
                    "and no record before it names it as its duplicate"));
  // Without the split, Henry should still have his wife and son.
  EXPECT_TRUE(holds(lines,
                    "new record 4 (old record 20, Henry Charles Ashcroft): spouse 0, expected 7 "
                    "(Grace Fiennes-Clinton)"));
}

TEST_F(SampleConversion, FindsMissingRecordsAndRanksNeverWritten) {
  Bytes cut = converted;
  cut.resize(13 * 109);
  const VerifyResult cutShort = verify(db, cut);
  EXPECT_EQ(differences(cutShort).front(),
            "the new file ends after record 13: new records 14 to 15, converted from old "
            "records 30 to 31, are missing");
  // The duplicate 16 is gone too: Henry Charles, his wife and his son then differ from what
  // the rules give without his split.
  EXPECT_EQ(cutShort.count(VerifyKind::Persons).differing, 2 + 3);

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

}  // namespace
}  // namespace kjconv
