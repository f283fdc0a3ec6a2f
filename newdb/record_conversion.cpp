#include "newdb/record_conversion.h"

#include <algorithm>

#include "console/number_format.h"
#include "console/stop_signals.h"
#include "newdb/new_person_record.h"
#include "olddb/old_person_file.h"

namespace kjconv {

int16_t renumberPointer(int16_t pointer, int16_t lastRecord, Console& console) {
  if (pointer >= old_layout::kFirstPersonRecord && pointer <= lastRecord) {
    return static_cast<int16_t>(pointer - 16);
  }
  if (pointer != 0) {
    console.printLine("Error located in pointer assignment - Corrected");
  }
  return 0;
}

namespace {

// A 3-byte or 4-byte field followed by a zero byte.
template <size_t N>
std::array<uint8_t, N + 1> widened(const std::array<uint8_t, N>& bytes) {
  std::array<uint8_t, N + 1> wide{};
  std::copy(bytes.begin(), bytes.end(), wide.begin());
  return wide;
}

// Renumbers the pointers of one old record, reporting each repair on the console.
class PointerRenumbering {
 public:
  PointerRenumbering(int16_t lastRecord, Console& console)
      : lastRecord_(lastRecord), console_(console) {}
  int16_t operator()(int16_t pointer) const {
    return renumberPointer(pointer, lastRecord_, console_);
  }

 private:
  int16_t lastRecord_;
  Console& console_;
};

// The fields a person's own old record gives without interpretation: names, sex, events and
// the data carried over unchanged.
void copyOwnFields(const OldPersonRecord& own, NewPersonRecord& rec) {
  rec.surnameRef = own.surnameRef;
  rec.givenNamesRef = own.givenNamesRef;
  rec.thirdNameRef = own.thirdNameRef;
  rec.splitNameRef = own.splitNameRef;
  rec.splitNameRef2 = own.splitNameRef;
  rec.sex = (own.flags & old_layout::kFemaleFlag) != 0 ? new_layout::kFemale : new_layout::kMale;
  rec.event1Date = own.event1Date;
  rec.event1Ref = own.event1Ref;
  rec.event2Date = own.event2Date;
  rec.event2Ref = own.event2Ref;
  rec.event3Date = own.event3Date;
  rec.event3Ref = own.event3Ref;
  rec.event4Date = own.event4Date;
  rec.event4Ref = own.event4Ref;
  rec.auxCode = own.auxCode;
  rec.auxValue1 = widened(own.auxValue1);
  rec.auxValue2 = widened(own.auxValue2);
}

// The spouse pointer of a person whose flags record a spouse, and the spouse's old record: the
// blank old record unless the pointer names a person record.
OldPersonRecord convertSpouse(const OldPersons& old, int oldNumber, const OldPersonRecord& own,
                              const PointerRenumbering& renumber, Console& console,
                              NewPersonRecord& rec) {
  if ((own.flags & old_layout::kSpouseBits) == 0) {
    return OldPersonRecord{};
  }
  rec.spouse = renumber(own.spouse);
  if (own.spouse == 0) {
    console.print("Invalid spouse pointer found and corrected in record ");
    console.print(freeFormat(oldNumber));
    console.endLine();
    return OldPersonRecord{};
  }
  return rec.spouse != 0 ? readOldRecord(old.file, own.spouse) : OldPersonRecord{};
}

// The husband's record holds the marriage date and his two words, the wife's record the word
// of the date, her couple bytes and the first child. An unmarried person of either sex is a
// husband with a blank wife.
void gatherCoupleData(const OldPersonRecord& own, const OldPersonRecord& spouseRecord,
                      const PointerRenumbering& renumber, NewPersonRecord& rec) {
  const bool ownIsHusband = rec.sex == new_layout::kMale || rec.spouse == 0;
  const OldPersonRecord& husband = ownIsHusband ? own : spouseRecord;
  const OldPersonRecord& wife = ownIsHusband ? spouseRecord : own;
  rec.marriageDate = husband.coupleDate;
  rec.marriageRef = wife.coupleWordA;
  rec.husbandWordB = husband.coupleWordB;
  rec.firstChild = renumber(wife.coupleWordB);
  rec.husbandWordA = husband.coupleWordA;
  rec.wifeCoupleData = {static_cast<uint8_t>(wife.coupleDate),
                        static_cast<uint8_t>(wife.coupleDate >> 8),
                        static_cast<uint8_t>(wife.coupleDate >> 16), wife.coupleByte, 0};
}

// The new record of old record `oldNumber`, which becomes record `newNumber`. The repair
// lines come in the order of the fields: father, spouse, marriage chain, sibling, first child.
NewPersonRecord convertRecord(const OldPersons& old, int oldNumber, int16_t newNumber,
                              Console& console) {
  NewPersonRecord rec;
  if (old.deletedMark[static_cast<size_t>(oldNumber)] == -1) {
    console.print("Substituted blank record for deleted person in record #");
    console.print(freeFormat(oldNumber));
    console.endLine();
    return rec;
  }
  const OldPersonRecord own = readOldRecord(old.file, oldNumber);
  const PointerRenumbering renumber(old.lastRecord, console);
  copyOwnFields(own, rec);
  rec.father = renumber(own.father);
  const OldPersonRecord spouseRecord = convertSpouse(old, oldNumber, own, renumber, console, rec);
  rec.firstMarriage = renumber(own.firstMarriage);
  rec.otherMarriage = renumber(own.otherMarriage);
  if (rec.firstMarriage == 0 && rec.otherMarriage == 0 && rec.spouse != 0) {
    // A person married once is the first and only record of its own marriage chain.
    rec.firstMarriage = newNumber;
    console.printLine("Error in first marriage pointer assignment - Corrected");
  }
  rec.sibling = renumber(own.sibling);
  gatherCoupleData(own, spouseRecord, renumber, rec);
  return rec;
}

}  // namespace

int16_t convertAllRecords(const OldPersons& old, File& newPersonFile, LinkTables& links,
                          Console& console) {
  int16_t written = 0;
  for (int r = old_layout::kFirstPersonRecord; r <= old.lastRecord; ++r) {
    stopIfSignalled();
    const auto k = static_cast<int16_t>(written + 1);
    const NewPersonRecord rec = convertRecord(old, r, k, console);
    storeLinks(links, k, rec);
    writeNewRecord(newPersonFile, k, rec);
    written = k;
  }
  return written;
}

}  // namespace kjconv
