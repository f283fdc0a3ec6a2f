#include "newdb/held_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "newdb/record_conversion.h"
#include "testing/converted_run.h"
#include "testing/memory_file_system.h"
#include "testing/synthetic_database.h"

namespace kjconv {
namespace {

// A synthetic database with some of its pointers damaged, so that the conversion repairs them.
OldDatabase damagedDatabase(uint32_t seed, int persons) {
  OldDatabase db =
      syntheticDatabase({.persons = persons, .deleted = persons / 20, .seed = seed}).database;
  std::mt19937 random(seed);
  for (int k = 0; k < persons / 10; ++k) {
    OldPersonRecord& record =
        db.at(std::uniform_int_distribution<int>(17, db.lastRecord())(random));
    const auto pointer = static_cast<int16_t>(std::uniform_int_distribution<int>(-3, 60)(random) *
                                              (db.lastRecord() / 50));
    (k % 3 == 0 ? record.father : k % 3 == 1 ? record.sibling : record.spouse) = pointer;
  }
  return db;
}

// Records made again without their repair lines have the links the conversion entered while
// it reported them, the blank records of deleted persons stay blank, and the person fields read
// by themselves, with or without the links, are those of the whole record.
TEST(HeldRecordsTest, RecordsMadeAgainHaveTheLinksTheConversionEntered) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const OldDatabase db = damagedDatabase(seed, 400);
    ConvertedRun converted(db);
    const HeldRecords& records = converted.heldRecords();
    ASSERT_EQ(records.count, 400);
    for (int16_t k = 1; k <= records.count; ++k) {
      const NewPersonRecord again = convertedRecord(records.old, k);
      EXPECT_EQ(again, heldRecord(records, k)) << "record " << k;
      if (records.old.deletedMark[static_cast<size_t>(k + 16)] == -1) {
        EXPECT_EQ(again, NewPersonRecord{}) << "record " << k;
      }
      const NewPersonRecord person{.surnameRef = again.surnameRef,
                                   .givenNamesRef = again.givenNamesRef,
                                   .thirdNameRef = again.thirdNameRef,
                                   .splitNameRef = again.splitNameRef,
                                   .sex = again.sex,
                                   .event1Date = again.event1Date};
      EXPECT_EQ(heldPersonFields(records, k), person) << "record " << k;
      NewPersonRecord linked = person;
      linked.father = again.father;
      linked.spouse = again.spouse;
      linked.firstMarriage = again.firstMarriage;
      linked.otherMarriage = again.otherMarriage;
      linked.sibling = again.sibling;
      linked.firstChild = again.firstChild;
      EXPECT_EQ(heldLinkedPerson(records, k), linked) << "record " << k;
    }
  }
}

// The file written once at the end, its bytes copied from the old file's, is the plain file
// that writing every record as it is made (the plain conversion of each), rewriting the records
// each change touches and then storing each rank, would give: random changes of links, copies
// of records (copies of copies among them, and copies of records whose links change
// afterwards) and ranks, over several stretches of the write, on databases with damaged
// spouse pointers (out of range, none, or beside flags that record no spouse).
TEST(HeldRecordsTest, TheFileWrittenOnceIsThePlainFileOfEveryChange) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ConvertedRun converted(damagedDatabase(seed, 1300));
    HeldRecords& records = converted.heldRecords();
    std::vector<NewPersonRecord> plain(1);
    for (int16_t k = 1; k <= records.count; ++k) {
      plain.push_back(heldRecord(records, k));
    }
    std::mt19937 random(seed);
    const auto any = [&] {
      return static_cast<int16_t>(std::uniform_int_distribution<int>(1, records.count)(random));
    };
    for (int change = 0; change < 300; ++change) {
      if (change % 4 == 0) {
        const int16_t of = any();
        NewPersonRecord copy = plain[static_cast<size_t>(of)];
        copy.father = copy.sibling = copy.otherMarriage = 0;
        const int16_t n = appendCopy(records, of);
        ASSERT_EQ(n, static_cast<int16_t>(plain.size()));
        copy.firstMarriage = n;
        copy.duplicateLink = static_cast<int16_t>(-of);
        storeHeldLinks(records, n, copy);
        plain.push_back(copy);
      } else {
        const int16_t k = any();
        NewPersonRecord& record = plain[static_cast<size_t>(k)];
        record.spouse = any();
        record.firstChild = change % 3 == 0 ? 0 : any();
        record.father = any();
        record.duplicateLink = any();
        storeHeldLinks(records, k, record);
      }
    }
    std::vector<int16_t> rankOf(plain.size());
    std::iota(rankOf.begin() + 1, rankOf.end(), int16_t{1});
    std::shuffle(rankOf.begin() + 1, rankOf.end(), random);

    std::vector<uint8_t> expected;
    for (size_t k = 1; k < plain.size(); ++k) {
      plain[k].indexRank = rankOf[k];
      const NewRecordBytes bytes = encodeNewPersonRecord(plain[k]);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    MemoryFileSystem files;
    const std::unique_ptr<File> file = files.createNew("db.kjq");
    writeHeldRecords(records, rankOf, *file);
    EXPECT_EQ(files.contents("db.kjq"), expected);

    // Without ranks, every rank is 0.
    const std::unique_ptr<File> unranked = files.createNew("unranked.kjq");
    writeHeldRecords(records, {}, *unranked);
    const std::vector<uint8_t> bytes = files.contents("unranked.kjq");
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t k = 1; k < plain.size(); ++k) {
      plain[k].indexRank = 0;
      const NewRecordBytes record = encodeNewPersonRecord(plain[k]);
      EXPECT_TRUE(std::equal(record.begin(), record.end(),
                             bytes.begin() + static_cast<std::ptrdiff_t>((k - 1) * 109)))
          << "record " << k;
    }
  }
}

}  // namespace
}  // namespace kjconv
