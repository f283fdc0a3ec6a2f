#include "newdb/record_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "newdb/new_person_record.h"
#include "olddb/old_person_file.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/recorded_repairs.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

const std::string kPointerLine = "Error located in pointer assignment - Corrected";
const std::string kFirstMarriageLine = "Error in first marriage pointer assignment - Corrected";

std::string invalidSpouseLine(int record) {
  return "Invalid spouse pointer found and corrected in record  " + std::to_string(record) + " ";
}

// The transcript that printing these lines gives.
std::string transcriptOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

TEST(RenumberPointerTest, InRangeShiftedOthersCleared) {
  struct Case {
    int16_t pointer;
    int16_t expected;
  };
  const Case cases[] = {
      {17, 1}, {40, 24}, {25, 9}, {0, 0},      {16, 0},
      {41, 0}, {-5, 0},  {1, 0},  {-32768, 0}, {32767, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renumberPointer(c.pointer, 40), c.expected) << c.pointer;
  }
}

// An old database converted with the deleted marks its builder put on the chain, reporting
// on a console of its own.
struct Conversion {
  Conversion(const OldDatabase& db, int16_t lastRecord)
      : deletedMark(static_cast<size_t>(lastRecord) + 1, 0),
        links(createLinkTables(linkTableLength(lastRecord))) {
    db.install(files, "db");
    for (const int r : db.deletedRecords()) {
      deletedMark[static_cast<size_t>(r)] = -1;
    }
    oldPersonFile = files.openForReading("db.DA1");
    const NameTextFile names = loadNameTextFile(*files.openForReading("db.DA4"));
    records.emplace(OldPersons{*oldPersonFile, lastRecord, deletedMark}, links);
    counts = convertAllRecords(*records, names, console, &repairs);
  }

  NewPersonRecord record(int k) { return heldRecord(*records, static_cast<int16_t>(k)); }

  VirtualConsole console;
  RecordedRepairs repairs;
  MemoryFileSystem files;
  std::vector<int16_t> deletedMark;
  LinkTables links;
  std::unique_ptr<File> oldPersonFile;
  std::optional<HeldRecords> records;
  ConversionCounts counts;
};

TEST(RecordConversionTest, CopiesThePersonsOwnFields) {
  OldDatabase db;
  const int p = db.woman("");
  OldPersonRecord& old = db.at(p);
  old.surnameRef = 0x0102;
  old.givenNamesRef = 0x0304;
  old.thirdNameRef = 0x0506;
  old.splitNameRef = 0x0708;
  old.event1Date = 0x563412;
  old.event1Ref = -2;
  old.event2Date = 0xFFFFFF;
  old.event2Ref = 0x1112;
  old.event3Date = 0x010203;
  old.event3Ref = 0x2122;
  old.event4Date = 0x0A0B0C;
  old.event4Ref = 0x3132;
  old.auxCode = {1, 2, 3};
  old.auxValue1 = {4, 5, 6, 7};
  old.auxValue2 = {8, 9, 10, 0xFF};
  Conversion conv(db, 17);

  const NewPersonRecord r = conv.record(1);
  EXPECT_EQ(r.surnameRef, 0x0102);
  EXPECT_EQ(r.givenNamesRef, 0x0304);
  EXPECT_EQ(r.thirdNameRef, 0x0506);
  EXPECT_EQ(r.splitNameRef, 0x0708);
  EXPECT_EQ(r.splitNameRef2, 0x0708);
  EXPECT_EQ(r.sex, 'F');
  EXPECT_EQ(r.event1Date, 0x00563412u);
  EXPECT_EQ(r.event1Ref, -2);
  EXPECT_EQ(r.event2Date, 0x00FFFFFFu);
  EXPECT_EQ(r.event2Ref, 0x1112);
  EXPECT_EQ(r.event3Date, 0x00010203u);
  EXPECT_EQ(r.event3Ref, 0x2122);
  EXPECT_EQ(r.event4Date, 0x000A0B0Cu);
  EXPECT_EQ(r.event4Ref, 0x3132);
  EXPECT_EQ(r.auxCode, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(r.auxValue1, (std::array<uint8_t, 5>{4, 5, 6, 7, 0}));
  EXPECT_EQ(r.auxValue2, (std::array<uint8_t, 5>{8, 9, 10, 0xFF, 0}));
  const SpareWords zero{};
  for (const SpareWords& spare :
       {r.event1Spare, r.event2Spare, r.event3Spare, r.event4Spare, r.marriageSpare}) {
    EXPECT_EQ(spare, zero);
  }
  EXPECT_EQ(r.indexRank, 0);
  EXPECT_EQ(r.duplicateLink, 0);
  EXPECT_EQ(conv.console.transcript(), "");
}

TEST(RecordConversionTest, RepairLinesInStepOrder) {
  OldDatabase db;
  const int a = db.man("");    // 17
  const int b = db.woman("");  // 18
  const int c = db.man("");    // 19
  const int d = db.woman("");  // 20
  // A married man: father, first marriage, sibling and first child (his wife's) out of range;
  // with no marriage pointer left he becomes the first record of his own marriage chain.
  db.at(a) = OldPersonRecord{
      .father = 99, .spouse = 18, .flags = 0x01, .firstMarriage = 99, .sibling = 99};
  // His wife: her own first-child word is out of range.
  db.at(b) = OldPersonRecord{.spouse = 17, .flags = 0x81, .firstMarriage = 18, .coupleWordB = 99};
  // Spouse flags without a spouse; father, other marriage and sibling out of range.
  db.at(c) = OldPersonRecord{.father = -3, .flags = 0x01, .otherMarriage = 41, .sibling = 16};
  // A spouse out of range: she is then unmarried, and her first-child word is carried as a
  // husband's word, not checked.
  db.at(d) = OldPersonRecord{.spouse = 99, .flags = 0x81, .coupleWordB = 99};
  Conversion conv(db, 20);

  EXPECT_EQ(conv.console.transcript(), transcriptOf({
                                           kPointerLine,        // 17 father
                                           kPointerLine,        // 17 first marriage
                                           kFirstMarriageLine,  // 17
                                           kPointerLine,        // 17 sibling
                                           kPointerLine,        // 17 first child
                                           kPointerLine,        // 18 first child
                                           kPointerLine,        // 19 father
                                           invalidSpouseLine(19),
                                           kPointerLine,  // 19 other marriage
                                           kPointerLine,  // 19 sibling
                                           kPointerLine,  // 20 spouse
                                       }));
  // Each line is one repair, with the old record, the field, the value found and, for a first
  // child pointer, the wife's old record it came from.
  struct Repair {
    RepairKind kind;
    int16_t oldRecord;
    RepairField field;
    int32_t found;
    int32_t became;
    int16_t related;
    bool operator==(const Repair&) const = default;
  };
  using K = RepairKind;
  using F = RepairField;
  const std::vector<Repair> expected = {
      {K::PointerOutOfRange, 17, F::Father, 99, 0, 0},
      {K::PointerOutOfRange, 17, F::FirstMarriage, 99, 0, 0},
      {K::FirstMarriageSet, 17, F::FirstMarriage, 0, 1, 2},  // his own record; his wife is 2
      {K::PointerOutOfRange, 17, F::Sibling, 99, 0, 0},
      {K::PointerOutOfRange, 17, F::FirstChild, 99, 0, 18},
      {K::PointerOutOfRange, 18, F::FirstChild, 99, 0, 0},
      {K::PointerOutOfRange, 19, F::Father, -3, 0, 0},
      {K::SpouseMissing, 19, F::Flags, 0x01, 0, 0},
      {K::PointerOutOfRange, 19, F::OtherMarriage, 41, 0, 0},
      {K::PointerOutOfRange, 19, F::Sibling, 16, 0, 0},
      {K::PointerOutOfRange, 20, F::Spouse, 99, 0, 0},
  };
  std::vector<Repair> reported;
  for (const RepairEvent& e : conv.repairs.events) {
    reported.push_back({e.kind, e.oldRecord, e.field, e.found, e.became, e.relatedRecord});
    EXPECT_EQ(e.newRecord, e.oldRecord - 16);
    EXPECT_EQ(e.lastPersonRecord, 20);
  }
  EXPECT_EQ(reported, expected);
  const NewPersonRecord ra = conv.record(a - 16);
  EXPECT_EQ(ra.father, 0);
  EXPECT_EQ(ra.spouse, 2);
  EXPECT_EQ(ra.firstMarriage, 1);
  EXPECT_EQ(ra.sibling, 0);
  EXPECT_EQ(ra.firstChild, 0);
  EXPECT_EQ(conv.record(b - 16).firstChild, 0);
  const NewPersonRecord rc = conv.record(c - 16);
  EXPECT_EQ(rc.father, 0);
  EXPECT_EQ(rc.spouse, 0);
  EXPECT_EQ(rc.firstMarriage, 0);
  EXPECT_EQ(rc.otherMarriage, 0);
  EXPECT_EQ(rc.sibling, 0);
  const NewPersonRecord rd = conv.record(d - 16);
  EXPECT_EQ(rd.spouse, 0);
  EXPECT_EQ(rd.firstChild, 0);
  EXPECT_EQ(rd.husbandWordB, 99);
}

TEST(RecordConversionTest, DeletedPersonBecomesABlankRecord) {
  OldDatabase db;
  for (int i = 0; i < 24; ++i) {
    db.woman(i == 9 ? "TENTH" : "");  // records 17 to 40; record 26 has a name
  }
  db.deletePerson(25);
  // What a deleted record still holds is not converted.
  OldPersonRecord& deleted = db.at(25);
  deleted.surnameRef = 5;
  deleted.flags = 0x81;
  deleted.father = 17;
  deleted.spouse = 30;
  deleted.firstMarriage = 25;
  deleted.sibling = 26;
  deleted.coupleDate = 0x070605;
  deleted.coupleWordA = 0x0123;
  deleted.coupleWordB = 0x0456;
  // A pointer to the deleted person, and a wife whose husband is the deleted person: his old
  // record is read for the couple data all the same.
  db.at(24).sibling = 25;
  db.at(30).flags = 0x81;
  db.at(30).spouse = 25;
  db.at(30).firstMarriage = 30;
  Conversion conv(db, 40);

  EXPECT_EQ(conv.console.transcript(),
            "Substituted blank record for deleted person in record # 25 \n");
  ASSERT_EQ(conv.records->count, 24);
  EXPECT_EQ(encodeNewPersonRecord(conv.record(9)), NewRecordBytes{});
  for (const std::pmr::vector<int16_t>* table :
       {&conv.links.firstMarriageLinks, &conv.links.otherMarriageLinks, &conv.links.siblingLinks,
        &conv.links.spouseLinks, &conv.links.firstChildLinks, &conv.links.fatherLinks}) {
    EXPECT_EQ((*table)[9], 0);
  }
  EXPECT_EQ(conv.counts.written, 24);

  EXPECT_EQ(conv.record(8).sibling, 9);
  EXPECT_EQ(conv.record(10).surnameRef, db.at(26).surnameRef);
  EXPECT_NE(conv.record(10).surnameRef, 0);
  EXPECT_EQ(conv.record(10).sex, 'F');
  const NewPersonRecord wife = conv.record(14);
  EXPECT_EQ(wife.spouse, 9);
  EXPECT_EQ(wife.marriageDate, 0x070605u);
  EXPECT_EQ(wife.husbandWordB, 0x0456);
  EXPECT_EQ(wife.husbandWordA, 0x0123);
}

// Record 19 is the person under test, record 18 a man who may be named as the spouse. The
// conversion ends at 19: record 20, still in the file, is what the count dropped from its end.
OldDatabase coupleFixture(uint8_t flags, int16_t spouse, int16_t firstMarriage = 19,
                          int16_t otherMarriage = 0) {
  OldDatabase db;
  db.woman("");
  db.man("");
  db.man("");
  db.at(18) = OldPersonRecord{.coupleWordA = 0x0222,
                              .coupleDate = 0x060504,
                              .coupleByte = 0x88,
                              .spouse = 19,
                              .flags = 0x01,
                              .firstMarriage = 18,
                              .coupleWordB = 19};
  db.at(19) = OldPersonRecord{.coupleWordA = 0x0111,
                              .coupleDate = 0x030201,
                              .coupleByte = 0x77,
                              .spouse = spouse,
                              .flags = flags,
                              .firstMarriage = firstMarriage,
                              .otherMarriage = otherMarriage,
                              .coupleWordB = 17};
  db.at(db.man("")) = OldPersonRecord{
      .coupleWordA = 0x0333, .coupleDate = 0x090807, .coupleByte = 0x99, .coupleWordB = 17};
  return db;
}

TEST(RecordConversionTest, CoupleDataRoles) {
  struct Couple {
    uint32_t marriageDate;
    int16_t marriageRef;
    int16_t husbandWordB;
    int16_t firstChild;
    int16_t husbandWordA;
    std::array<uint8_t, 5> wifeCoupleData;
  };
  // Unmarried, either sex: a husband with a blank wife.
  const Couple alone{0x030201, 0, 17, 0, 0x0111, {}};
  // Married to 18 as the husband: 18's record is the wife's.
  const Couple asHusband{0x030201, 0x0222, 17, 3, 0x0111, {0x04, 0x05, 0x06, 0x88, 0}};
  // Married to 18 as the wife: 18's record is the husband's.
  const Couple asWife{0x060504, 0x0111, 19, 1, 0x0222, {0x01, 0x02, 0x03, 0x77, 0}};
  struct Case {
    uint8_t flags;
    int16_t spouse;
    char sex;
    int16_t newSpouse;
    const Couple& couple;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0x00, 0, 'M', 0, alone, {}},
      {0x80, 0, 'F', 0, alone, {}},
      {0x81, 0, 'F', 0, alone, {invalidSpouseLine(19)}},
      {0x01, 99, 'M', 0, alone, {kPointerLine}},
      {0x81, 20, 'F', 0, alone, {kPointerLine}},  // beyond lastRecord: not read
      {0x60, 18, 'M', 0, alone, {}},  // no spouse bits: the spouse word is not looked at
      {0xE0, 99, 'F', 0, alone, {}},
      {0x01, 18, 'M', 2, asHusband, {}},
      {0x10, 18, 'M', 2, asHusband, {}},
      {0x81, 18, 'F', 2, asWife, {}},
      {0x9F, 18, 'F', 2, asWife, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags} << " spouse " << c.spouse);
    Conversion conv(coupleFixture(c.flags, c.spouse), 19);
    const NewPersonRecord r = conv.record(3);
    EXPECT_EQ(r.sex, c.sex);
    EXPECT_EQ(r.spouse, c.newSpouse);
    EXPECT_EQ(r.marriageDate, c.couple.marriageDate);
    EXPECT_EQ(r.marriageRef, c.couple.marriageRef);
    EXPECT_EQ(r.husbandWordB, c.couple.husbandWordB);
    EXPECT_EQ(r.firstChild, c.couple.firstChild);
    EXPECT_EQ(r.husbandWordA, c.couple.husbandWordA);
    EXPECT_EQ(r.wifeCoupleData, c.couple.wifeCoupleData);
    EXPECT_EQ(conv.console.transcript(), transcriptOf(c.lines));
  }
}

TEST(RecordConversionTest, BothSpousesCarryTheCoupleData) {
  OldDatabase db;
  const int husband = db.man("");
  const int wife = db.woman("");
  const int child = db.woman("");
  db.marry(husband, wife, 0x0C0B0A);
  db.addChild(wife, child);
  db.at(husband).coupleWordA = 0x1111;
  db.at(husband).coupleWordB = 0x2222;  // carried as it is, though no valid pointer
  db.at(husband).coupleByte = 0x33;     // a husband's couple byte is not read
  db.at(wife).coupleWordA = 0x4444;
  db.at(wife).coupleDate = 0x0F0E0D;
  db.at(wife).coupleByte = 0x55;
  Conversion conv(db, 19);

  EXPECT_EQ(conv.console.transcript(), "");
  for (int k : {1, 2}) {
    SCOPED_TRACE(k);
    const NewPersonRecord r = conv.record(k);
    EXPECT_EQ(r.spouse, 3 - k);
    EXPECT_EQ(r.marriageDate, 0x0C0B0Au);
    EXPECT_EQ(r.marriageRef, 0x4444);
    EXPECT_EQ(r.husbandWordB, 0x2222);
    EXPECT_EQ(r.firstChild, 3);
    EXPECT_EQ(r.husbandWordA, 0x1111);
    EXPECT_EQ(r.wifeCoupleData, (std::array<uint8_t, 5>{0x0D, 0x0E, 0x0F, 0x55, 0}));
  }
  EXPECT_EQ(conv.record(1).sex, 'M');
  EXPECT_EQ(conv.record(2).sex, 'F');
  EXPECT_EQ(conv.record(3).father, 1);
}

TEST(RecordConversionTest, FirstMarriageRule) {
  // The person is record 19, new record 3; record 18 is the spouse it may name.
  struct Case {
    const char* name;
    uint8_t flags;
    int16_t spouse;
    int16_t firstMarriage;
    int16_t otherMarriage;
    int16_t newFirstMarriage;
    int16_t newOtherMarriage;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"married, no chain", 0x01, 18, 0, 0, 3, 0, {kFirstMarriageLine}},
      {"first marriage out of range", 0x01, 18, 99, 0, 3, 0, {kPointerLine, kFirstMarriageLine}},
      {"other marriage out of range", 0x01, 18, 0, -1, 3, 0, {kPointerLine, kFirstMarriageLine}},
      {"both out of range",
       0x01,
       18,
       16,
       41,
       3,
       0,
       {kPointerLine, kPointerLine, kFirstMarriageLine}},
      {"other marriage only", 0x01, 18, 0, 18, 0, 2, {}},
      {"first marriage only", 0x01, 18, 18, 0, 2, 0, {}},
      {"unmarried", 0x00, 0, 0, 0, 0, 0, {}},
      {"spouse cleared", 0x01, 99, 0, 0, 0, 0, {kPointerLine}},
      {"spouse missing", 0x81, 0, 0, 0, 0, 0, {invalidSpouseLine(19)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion conv(coupleFixture(c.flags, c.spouse, c.firstMarriage, c.otherMarriage), 19);
    const NewPersonRecord r = conv.record(3);
    EXPECT_EQ(r.firstMarriage, c.newFirstMarriage);
    EXPECT_EQ(r.otherMarriage, c.newOtherMarriage);
    EXPECT_EQ(conv.links.firstMarriageLinks[3], c.newFirstMarriage);
    EXPECT_EQ(conv.console.transcript(), transcriptOf(c.lines));
  }
}

TEST(RecordConversionTest, LinkTablesMirrorTheFamilyLinks) {
  OldDatabase db;
  const int father = db.man("");      // 17, new 1
  const int mother = db.woman("");    // 18, new 2
  const int son = db.man("");         // 19, new 3
  const int daughter = db.woman("");  // 20, new 4
  db.marry(father, mother);
  db.addChild(mother, son);
  db.addChild(mother, daughter);
  const int second = db.nextMarriage(father);  // 21, new 5
  const int secondWife = db.woman("");         // 22, new 6
  db.marry(second, secondWife);
  Conversion conv(db, 22);

  EXPECT_EQ(conv.console.transcript(), "");
  EXPECT_EQ(conv.counts.written, 6);
  struct Links {
    int16_t firstMarriage, otherMarriage, sibling, spouse, firstChild, father;
  };
  const Links expected[] = {
      {0, 0, 0, 0, 0, 0},  // entry 0 names no record
      {1, 5, 0, 2, 3, 0},  // the father, first marriage
      {2, 0, 0, 1, 3, 0},  // the mother
      {0, 0, 4, 0, 0, 1},  // the son
      {0, 0, 0, 0, 0, 1},  // the daughter
      {1, 0, 0, 6, 0, 0},  // the father, second marriage
      {6, 0, 0, 5, 0, 0},  // the second wife
      {0, 0, 0, 0, 0, 0},  // beyond the converted records
  };
  const LinkTables& links = conv.links;
  ASSERT_EQ(links.length(), 44);
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const Links& e = expected[k];
    EXPECT_EQ(links.firstMarriageLinks[k], e.firstMarriage);
    EXPECT_EQ(links.otherMarriageLinks[k], e.otherMarriage);
    EXPECT_EQ(links.siblingLinks[k], e.sibling);
    EXPECT_EQ(links.spouseLinks[k], e.spouse);
    EXPECT_EQ(links.firstChildLinks[k], e.firstChild);
    EXPECT_EQ(links.fatherLinks[k], e.father);
    if (k >= 1 && k <= 6) {
      const NewPersonRecord r = conv.record(k);
      EXPECT_EQ(r.firstMarriage, e.firstMarriage);
      EXPECT_EQ(r.otherMarriage, e.otherMarriage);
      EXPECT_EQ(r.sibling, e.sibling);
      EXPECT_EQ(r.spouse, e.spouse);
      EXPECT_EQ(r.firstChild, e.firstChild);
      EXPECT_EQ(r.father, e.father);
    }
  }
}

}  // namespace
}  // namespace kjconv
