#include "newdb/record_conversion.h"

#include <algorithm>
#include <vector>

#include "console/system/stop_requests.h"
#include "newdb/new_person_record.h"
#include "olddb/old_person_file.h"
#include "repairs/repair_kinds.h"

namespace kjconv {

namespace {

// A 3-byte or 4-byte field followed by a zero byte.
template <size_t N>
std::array<uint8_t, N + 1> widened(const std::array<uint8_t, N>& bytes) {
  std::array<uint8_t, N + 1> wide{};
  std::copy(bytes.begin(), bytes.end(), wide.begin());
  return wide;
}

// The conversion of one old record: its numbers, the person, and where its repairs go. One
// without a console makes the record again, its repairs reported already.
class RecordConversion {
 public:
  RecordConversion(const OldPersons& old, const NameTextFile* names, Console* console,
                   RepairSink* repairs, int oldNumber, int16_t newNumber)
      : old_(old),
        names_(names),
        console_(console),
        repairs_(repairs),
        oldNumber_(oldNumber),
        newNumber_(newNumber) {}

  int oldNumber() const { return oldNumber_; }
  int16_t newNumber() const { return newNumber_; }
  const OldPersons& old() const { return old_; }
  // The person's own old record, read before any of its fields is converted.
  void setOwn(const OldPersonRecord& own) { own_ = &own; }

  // Renumbers a pointer of the record; `wifeRecord`, when not 0, is the old record of the wife
  // it was taken from.
  int16_t renumber(RepairField field, int16_t pointer, int wifeRecord = 0) {
    const int16_t renumbered = renumberPointer(pointer, old_.lastRecord);
    if (renumbered == 0 && pointer != 0 && reports()) {
      RepairEvent event = repair(RepairKind::PointerOutOfRange, field);
      event.found = pointer;
      event.relatedRecord = static_cast<int16_t>(wifeRecord);
      report(event);
    }
    return renumbered;
  }

  // A repair of this record: the records, the person and the field.
  RepairEvent repair(RepairKind kind, RepairField field) const {
    RepairEvent event{.kind = kind,
                      .oldRecord = static_cast<int16_t>(oldNumber_),
                      .newRecord = newNumber_,
                      .field = field,
                      .firstPersonRecord = old_layout::kFirstPersonRecord,
                      .lastPersonRecord = old_.lastRecord};
    if (own_ != nullptr) {
      event.person = nameLine(*names_, own_->givenNamesRef, own_->surnameRef);
    }
    return event;
  }

  bool reports() const { return console_ != nullptr; }
  void report(const RepairEvent& event) { reportRepair(*console_, repairs_, event); }

 private:
  const OldPersons& old_;
  const NameTextFile* names_;
  Console* console_;
  RepairSink* repairs_;
  int oldNumber_;
  int16_t newNumber_;
  const OldPersonRecord* own_ = nullptr;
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
OldPersonRecord convertSpouse(RecordConversion& conversion, const OldPersonRecord& own,
                              NewPersonRecord& rec) {
  if ((own.flags & old_layout::kSpouseBits) == 0) {
    return OldPersonRecord{};
  }
  rec.spouse = conversion.renumber(RepairField::Spouse, own.spouse);
  if (own.spouse == 0) {
    if (!conversion.reports()) {
      return OldPersonRecord{};
    }
    RepairEvent event = conversion.repair(RepairKind::SpouseMissing, RepairField::Flags);
    event.found = own.flags;
    conversion.report(event);
    return OldPersonRecord{};
  }
  return rec.spouse != 0 ? readOldRecord(conversion.old().file, own.spouse) : OldPersonRecord{};
}

// The husband's record holds the marriage date and his two words, the wife's record the word
// of the date, her couple bytes and the first child. An unmarried person of either sex is a
// husband with a blank wife.
void gatherCoupleData(RecordConversion& conversion, const OldPersonRecord& own,
                      const OldPersonRecord& spouseRecord, NewPersonRecord& rec) {
  const bool ownIsHusband = rec.sex == new_layout::kMale || rec.spouse == 0;
  const OldPersonRecord& husband = ownIsHusband ? own : spouseRecord;
  const OldPersonRecord& wife = ownIsHusband ? spouseRecord : own;
  rec.marriageDate = husband.coupleDate;
  rec.marriageRef = wife.coupleWordA;
  rec.husbandWordB = husband.coupleWordB;
  rec.firstChild = conversion.renumber(RepairField::FirstChild, wife.coupleWordB,
                                       ownIsHusband ? rec.spouse + 16 : 0);
  rec.husbandWordA = husband.coupleWordA;
  rec.wifeCoupleData = {static_cast<uint8_t>(wife.coupleDate),
                        static_cast<uint8_t>(wife.coupleDate >> 8),
                        static_cast<uint8_t>(wife.coupleDate >> 16), wife.coupleByte, 0};
}

// The new record of one old record. The repair lines come in the order of the fields: father,
// spouse, marriage chain, sibling, first child.
NewPersonRecord convertRecord(RecordConversion& conversion) {
  NewPersonRecord rec;
  const OldPersons& old = conversion.old();
  if (old.deletedMark[static_cast<size_t>(conversion.oldNumber())] == -1) {
    if (conversion.reports()) {
      conversion.report(conversion.repair(RepairKind::BlankRecord, RepairField::None));
    }
    return rec;
  }
  const OldPersonRecord own = readOldRecord(old.file, conversion.oldNumber());
  conversion.setOwn(own);
  copyOwnFields(own, rec);
  rec.father = conversion.renumber(RepairField::Father, own.father);
  const OldPersonRecord spouseRecord = convertSpouse(conversion, own, rec);
  rec.firstMarriage = conversion.renumber(RepairField::FirstMarriage, own.firstMarriage);
  rec.otherMarriage = conversion.renumber(RepairField::OtherMarriage, own.otherMarriage);
  if (rec.firstMarriage == 0 && rec.otherMarriage == 0 && rec.spouse != 0) {
    // A person married once is the first and only record of its own marriage chain.
    rec.firstMarriage = conversion.newNumber();
    if (conversion.reports()) {
      RepairEvent event =
          conversion.repair(RepairKind::FirstMarriageSet, RepairField::FirstMarriage);
      event.became = rec.firstMarriage;
      event.relatedRecord = rec.spouse;
      conversion.report(event);
    }
  }
  rec.sibling = conversion.renumber(RepairField::Sibling, own.sibling);
  gatherCoupleData(conversion, own, spouseRecord, rec);
  return rec;
}

}  // namespace

ConversionCounts convertAllRecords(HeldRecords& records, const NameTextFile& names,
                                   Console& console, RepairSink* repairs) {
  ConversionCounts counts;
  const OldPersons& old = records.old;
  for (int r = old_layout::kFirstPersonRecord; r <= old.lastRecord; ++r) {
    stopIfRequested();
    const auto k = static_cast<int16_t>(counts.written + 1);
    RecordConversion conversion(old, &names, &console, repairs, r, k);
    const NewPersonRecord rec = convertRecord(conversion);
    storeLinks(records.links, k, rec);
    records.copiedFrom[static_cast<size_t>(k)] = k;
    records.count = k;
    counts.written = k;
  }
  return counts;
}

NewPersonRecord convertedRecord(const OldPersons& old, int16_t number) {
  RecordConversion conversion(old, nullptr, nullptr, nullptr, number + 16, number);
  return convertRecord(conversion);
}

NewPersonRecord convertedPersonFields(const OldPersons& old, int16_t number) {
  NewPersonRecord rec;
  const int r = number + 16;
  if (old.deletedMark[static_cast<size_t>(r)] != -1) {
    copyOwnFields(readOldRecord(old.file, r), rec);
  }
  return rec;
}

}  // namespace kjconv
