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

NewPersonRecord convertRecord(RunState& run, int oldNumber, int16_t newNumber) {
  Console& console = run.console;
  const int16_t last = run.lastRecord;
  const OldPersonRecord own = readOldRecord(*run.oldPersonFile, oldNumber);
  NewPersonRecord rec;
  if (run.deletedMark[static_cast<size_t>(oldNumber)] == -1) {
    console.print("Substituted blank record for deleted person in record #");
    console.print(freeFormat(oldNumber));
    console.endLine();
    return rec;
  }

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

  rec.father = renumberPointer(own.father, last, console);

  OldPersonRecord spouseRecord;  // the blank old record unless a spouse is recorded
  if ((own.flags & old_layout::kSpouseBits) != 0) {
    rec.spouse = renumberPointer(own.spouse, last, console);
    if (own.spouse == 0) {
      console.print("Invalid spouse pointer found and corrected in record ");
      console.print(freeFormat(oldNumber));
      console.endLine();
    } else if (rec.spouse != 0) {
      spouseRecord = readOldRecord(*run.oldPersonFile, own.spouse);
    }
  }

  rec.firstMarriage = renumberPointer(own.firstMarriage, last, console);
  rec.otherMarriage = renumberPointer(own.otherMarriage, last, console);
  if (rec.firstMarriage == 0 && rec.otherMarriage == 0 && rec.spouse != 0) {
    // A person married once is the first and only record of its own marriage chain.
    rec.firstMarriage = newNumber;
    console.printLine("Error in first marriage pointer assignment - Corrected");
  }
  rec.sibling = renumberPointer(own.sibling, last, console);

  rec.auxCode = own.auxCode;
  rec.auxValue1 = widened(own.auxValue1);
  rec.auxValue2 = widened(own.auxValue2);

  // The husband's record holds the marriage date and his two words, the wife's record the
  // word of the date, her couple bytes and the first child. An unmarried person of either sex
  // is a husband with a blank wife.
  const bool ownIsHusband = rec.sex == new_layout::kMale || rec.spouse == 0;
  const OldPersonRecord& husband = ownIsHusband ? own : spouseRecord;
  const OldPersonRecord& wife = ownIsHusband ? spouseRecord : own;
  rec.marriageDate = husband.coupleDate;
  rec.marriageRef = wife.coupleWordA;
  rec.husbandWordB = husband.coupleWordB;
  rec.firstChild = renumberPointer(wife.coupleWordB, last, console);
  rec.husbandWordA = husband.coupleWordA;
  rec.wifeCoupleData = {static_cast<uint8_t>(wife.coupleDate),
                        static_cast<uint8_t>(wife.coupleDate >> 8),
                        static_cast<uint8_t>(wife.coupleDate >> 16), wife.coupleByte, 0};
  return rec;
}

}  // namespace

void convertAllRecords(RunState& run) {
  LinkTables& links = run.links;
  for (int r = old_layout::kFirstPersonRecord; r <= run.lastRecord; ++r) {
    stopIfSignalled();
    const int16_t k = run.nextRecordNumber;
    const NewPersonRecord rec = convertRecord(run, r, k);
    links.firstMarriageLinks[k] = rec.firstMarriage;
    links.otherMarriageLinks[k] = rec.otherMarriage;
    links.siblingLinks[k] = rec.sibling;
    links.spouseLinks[k] = rec.spouse;
    links.firstChildLinks[k] = rec.firstChild;
    links.fatherLinks[k] = rec.father;
    writeNewRecord(*run.newPersonFile, k, rec);
    run.nextRecordNumber = static_cast<int16_t>(k + 1);
  }
}

}  // namespace kjconv
