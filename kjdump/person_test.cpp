#include "kjdump/person.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "examples/sample_database.h"
#include "testing/converted_file.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"

namespace kjconv {
namespace {

struct Sheet {
  std::vector<std::string> lines;
  std::vector<std::string> problems;

  // Whether `block` stands in the lines as they are, one line after the other.
  bool shows(const std::vector<std::string>& block) const {
    return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
  }
};

Sheet showPerson(const MemoryFileSystem::Bytes& personFile, const OldDatabase& db, int record) {
  MemoryFileSystem files;
  files.addFile("db.kjq", personFile);
  files.addFile("db.DA4", db.nameFile());
  const std::unique_ptr<File> file = files.openForReading("db.kjq");
  const std::unique_ptr<File> names = files.openForReading("db.DA4");
  std::ostringstream out;
  Sheet sheet;
  sheet.problems = dumpPerson(*file, names.get(), NewFile::Complete, record, out);
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    sheet.lines.push_back(line);
  }
  return sheet;
}

// The sample's old records 17 to 31 become new records 1 to 15: Mary Elizabeth 1, Thomas 2,
// Mary Fox 3, Henry Charles 4, Eleanor 5, J 6, Grace 7, George 8, the deleted Thomas 9 (blank),
// William John 10, Charlotte 11, George's second marriage 12, Wilhelmina 13, Bartholomew 14 and
// the youngest daughter 15. William and Charlotte are first cousins, so the collapse check,
// going up from Mary Elizabeth, meets William again among Henry's children: Henry (4) is split,
// and his duplicate, appended as record 16, takes over Grace as his wife and William as his
// child. Record 4 keeps Henry's father Thomas and his siblings Eleanor and J.
class SamplePerson : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new OldDatabase(sampleDatabase());
    converted_ = new MemoryFileSystem::Bytes(convertDatabase(*db_));
  }
  static void TearDownTestSuite() {
    delete converted_;
    delete db_;
  }
  static Sheet show(int record) { return showPerson(*converted_, *db_, record); }

  static OldDatabase* db_;
  static MemoryFileSystem::Bytes* converted_;
};

OldDatabase* SamplePerson::db_ = nullptr;
MemoryFileSystem::Bytes* SamplePerson::converted_ = nullptr;

TEST_F(SamplePerson, WilliamWithHisParentsWifeAndChildren) {
  const Sheet sheet = show(10);
  EXPECT_TRUE(sheet.problems.empty());
  EXPECT_EQ(sheet.lines,
            (std::vector<std::string>{
                "file     db.kjq",
                "length   1744 bytes: 16 records of 109 bytes",
                "names    db.DA4",
                "",
                "record 10    William John Ashcroft",
                "  given names    William John",
                "  surname        Ashcroft",
                "  third name     none",
                "  split name     none",
                "  sex            male",
                "  year           1852  (the value of event 1's date; the order's year key 1852)",
                "  father         record 16    Henry Charles Ashcroft, duplicate of record 4",
                "  mother         record 7     Grace Fiennes-Clinton",
                "  siblings       none",
                "  marriage 1     record 10, marriage date 1879",
                "    spouse       record 11    Charlotte Blackwood",
                "    children     record 1     Mary Elizabeth Ashcroft",
                "                 record 15    Ashcroft",
                "  duplicate      none",
            }));
}

TEST_F(SamplePerson, FamiliesOfTheOtherPersons) {
  const struct {
    int record;
    std::vector<std::vector<std::string>> blocks;
  } cases[] = {
      // Henry's own record: his parents and siblings; his marriage went to the duplicate.
      {4,
       {{"  father         record 2     Thomas Ashcroft", "  mother         record 3     Mary Fox",
         "  siblings       record 5     Eleanor Ashcroft",
         "                 record 6     J Ashcroft",
         "  marriage 1     record 4, marriage date 1850", "    spouse       none",
         "    children     none", "  duplicate      record 16    Henry Charles Ashcroft"}}},
      // The duplicate has no father of its own, and holds Henry's marriage.
      {16,
       {{"record 16    Henry Charles Ashcroft, duplicate of record 4"},
        {"  father         none"},
        {"  marriage 1     record 16, marriage date 1850",
         "    spouse       record 7     Grace Fiennes-Clinton",
         "    children     record 10    William John Ashcroft",
         "  duplicate of   record 4     Henry Charles Ashcroft"}}},
      // George's second marriage record shows both records of his marriage chain.
      {12,
       {{"  marriage 1     record 8, marriage date 1853",
         "    spouse       record 5     Eleanor Ashcroft",
         "    children     record 11    Charlotte Blackwood",
         "  marriage 2     record 12, marriage date 1860",
         "    spouse       record 13    Wilhelmina Ng",
         "    children     record 14    Bartholomew Blackwood", "  duplicate      none"}}},
      // Bartholomew's father is George's second marriage record, whose wife is his mother;
      // Charlotte is George's daughter by Eleanor.
      {14,
       {{"  father         record 12    George Augustus Blackwood",
         "  mother         record 13    Wilhelmina Ng", "  siblings       none",
         "  half-siblings  mother: record 5     Eleanor Ashcroft",
         "                 record 11    Charlotte Blackwood", "  marriages      none"}}},
      // The youngest daughter has no given name and no year but her own.
      {15,
       {{"record 15    Ashcroft", "  given names    none", "  surname        Ashcroft"},
        {"  year           1884  (the value of event 1's date; the order's year key 1884)",
         "  father         record 10    William John Ashcroft",
         "  mother         record 11    Charlotte Blackwood",
         "  siblings       record 1     Mary Elizabeth Ashcroft"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const Sheet sheet = show(c.record);
    EXPECT_TRUE(sheet.problems.empty());
    for (const std::vector<std::string>& block : c.blocks) {
      EXPECT_TRUE(sheet.shows(block)) << block.front();
    }
  }

  // The deleted Thomas.
  const Sheet deleted = show(9);
  EXPECT_EQ(deleted.lines.back(), "record 9  a blank record (a deleted person)");
  EXPECT_EQ(deleted.lines.size(), 5u);
}

// John (new record 1) and Mary (2) with their children Ann (3), Bob (4) and Cat (5), the
// converted records damaged afterwards. Every walk stops at the damage, says where, and the
// damage comes back as a problem.
TEST(DumpPerson, DamagedLinksEndTheWalksAndAreReported) {
  OldDatabase db;
  const int john = db.man("Smith", "John");
  const int mary = db.woman("Smith", "Mary");
  db.marry(john, mary, 1900);
  for (const char* child : {"Ann", "Bob", "Cat"}) {
    db.addChild(mary, db.woman("Smith", child));
  }
  const MemoryFileSystem::Bytes converted = convertDatabase(db);
  std::vector<NewPersonRecord> records;
  for (size_t at = 0; at < converted.size(); at += new_layout::kRecordLength) {
    records.push_back(
        decodeNewPersonRecord(std::span(converted).subspan(at, new_layout::kRecordLength)));
  }
  ASSERT_EQ(records.size(), 5u);
  const auto record = [](std::vector<NewPersonRecord>& all, int number) -> NewPersonRecord& {
    return all[static_cast<size_t>(number - 1)];
  };

  const struct {
    const char* what;
    std::function<void(std::vector<NewPersonRecord>&)> damage;
    int shown;
    std::vector<std::string> block;
    std::string problem;
  } cases[] = {
      {"Cat's sibling leads back to Ann",
       [&](auto& all) { record(all, 5).sibling = 3; },
       4,
       {"  siblings       record 3     Ann Smith", "                 record 5     Cat Smith",
        "                 stops here: sibling 3 of record 5 leads back to a record",
        "                 already passed"},
       "sibling 3 of record 5 leads back to a record already passed"},
      {"the same cycle under John's marriage",
       [&](auto& all) { record(all, 5).sibling = 3; },
       1,
       {"    children     record 3     Ann Smith", "                 record 4     Bob Smith",
        "                 record 5     Cat Smith",
        "                 stops here: sibling 3 of record 5 leads back to a record",
        "                 already passed", "  duplicate      none"},
       "sibling 3 of record 5 leads back to a record already passed"},
      {"John's marriage chain leads back to itself",
       [&](auto& all) { record(all, 1).otherMarriage = 1; },
       1,
       {"  marriage 1     record 1, marriage date 1900", "    spouse       record 2     Mary Smith",
        "    children     record 3     Ann Smith", "                 record 4     Bob Smith",
        "                 record 5     Cat Smith",
        "                 stops here: otherMarriage 1 of record 1 leads back to a record",
        "                 already passed"},
       "otherMarriage 1 of record 1 leads back to a record already passed"},
      // The children walk takes a child's further marriage records before her next sibling:
      // one that loops keeps Bob and Cat out of it, so no marriage of John names Bob.
      {"Ann's marriage chain leads back to Ann",
       [&](auto& all) { record(all, 3).otherMarriage = 3; },
       4,
       {"  father         record 1     John Smith",
        "  mother         not found among the children of the father's marriages",
        "  siblings       record 3     Ann Smith",
        "                 stops here: otherMarriage 3 of record 3 leads back to a record",
        "                 already passed"},
       "otherMarriage 3 of record 3 leads back to a record already passed"},
      {"Bob's father lies outside the file",
       [&](auto& all) { record(all, 4).father = 99; },
       4,
       {"  father         99: no such record",
        "  mother         not known: a mother is found as the father's wife"},
       "father 99 of record 4 names no record"},
      {"John's wife lies outside the file",
       [&](auto& all) { record(all, 1).spouse = -7; },
       3,
       {"  father         record 1     John Smith", "  mother         -7: no such record",
        "  siblings       record 4     Bob Smith"},
       "spouse -7 of record 1 names no record"},
      {"John's first child lies outside the file",
       [&](auto& all) { record(all, 1).firstChild = 6; },
       1,
       {"    children     none",
        "                 stops here: firstChild 6 of record 1 names no record"},
       "firstChild 6 of record 1 names no record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<NewPersonRecord> damaged = records;
    c.damage(damaged);
    const Sheet sheet = showPerson(newPersonFile(damaged), db, c.shown);
    EXPECT_TRUE(sheet.shows(c.block));
    EXPECT_EQ(sheet.problems, std::vector<std::string>{c.problem});
  }
}

// A child married twice is one child: the walk passes both of her records, and her next
// sibling comes from the sibling pointer of her last one.
TEST(DumpPerson, AChildMarriedTwiceIsListedOnce) {
  OldDatabase db;
  const int john = db.man("Smith", "John");
  const int mary = db.woman("Smith", "Mary");
  db.marry(john, mary);
  const int ann = db.woman("Smith", "Ann");
  db.marry(db.man("Jones", "Tom"), ann);  // Tom is record 4
  db.addChild(mary, ann);
  db.addChild(mary, db.woman("Smith", "Bea"));  // record 5
  const int annAgain = db.nextMarriage(ann);    // record 6
  db.marry(db.man("Brown", "Ned"), annAgain);   // Ned is record 7
  db.at(annAgain).sibling = db.at(ann).sibling;
  db.at(ann).sibling = 0;
  db.at(annAgain).father = db.at(ann).father;

  const Sheet sheet = showPerson(convertDatabase(db), db, 1);
  EXPECT_TRUE(sheet.problems.empty());
  EXPECT_TRUE(sheet.shows({"    children     record 3     Ann Smith, also record 6",
                           "                 record 5     Bea Smith"}));
  // From her second record, Ann has both marriages and her sister.
  const Sheet again = showPerson(convertDatabase(db), db, 6);
  EXPECT_TRUE(again.shows(
      {"  mother         record 2     Mary Smith", "  siblings       record 5     Bea Smith",
       "  marriage 1     record 3, no marriage date", "    spouse       record 4     Tom Jones",
       "    children     none", "  marriage 2     record 6, no marriage date",
       "    spouse       record 7     Ned Brown"}));
}

// Files whose links point anywhere, in the file or not: every sheet ends, fits 80 columns, and
// shows a stop exactly where it reports damage.
TEST(DumpPerson, RandomLinksNeverHangAndEveryStopIsReported) {
  OldDatabase db;
  const int16_t name = db.nameItem("Lee");
  std::mt19937 random(16);
  const auto pointer = [&](int count) {
    return static_cast<int16_t>(random() % 3 == 0 ? 0
                                                  : static_cast<int>(random() % (count + 5)) - 2);
  };
  for (int file = 0; file < 200; ++file) {
    const int count = 1 + static_cast<int>(random() % 12);
    std::vector<NewPersonRecord> records(static_cast<size_t>(count));
    for (NewPersonRecord& r : records) {
      r.surnameRef = name;
      r.sex = random() % 2 == 0 ? new_layout::kMale : new_layout::kFemale;
      for (int16_t* link : {&r.father, &r.spouse, &r.firstMarriage, &r.otherMarriage, &r.sibling,
                            &r.firstChild, &r.duplicateLink}) {
        *link = pointer(count);
      }
    }
    const MemoryFileSystem::Bytes bytes = newPersonFile(records);
    for (int record = 1; record <= count; ++record) {
      const Sheet sheet = showPerson(bytes, db, record);
      const bool stopped = std::any_of(sheet.lines.begin(), sheet.lines.end(), [](const auto& l) {
        return l.find("stops here: ") != std::string::npos;
      });
      ASSERT_EQ(stopped, !sheet.problems.empty()) << "file " << file << ", record " << record;
    }
  }
}

}  // namespace
}  // namespace kjconv
