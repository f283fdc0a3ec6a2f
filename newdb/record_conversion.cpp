#include "newdb/record_conversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/system/stop_requests.h"
#include "newdb/new_person_record.h"
#include "olddb/old_person_file.h"
#include "repairs/repair_kinds.h"

namespace kjconv {

namespace {

template <auto member>
constexpr size_t kOld = offsetOf(old_layout::kPersonFields, member);
template <auto member>
constexpr size_t kNew = offsetOf(new_layout::kFields, member);

// Copies an old field's bytes into a new field; a wider new field keeps zeros after them.
template <auto newMember, auto oldMember>
void copyField(std::span<uint8_t> to, std::span<const uint8_t> from) {
  constexpr size_t width = widthOf(old_layout::kPersonFields, oldMember);
  static_assert(width <= widthOf(new_layout::kFields, newMember));
  std::memcpy(to.data() + kNew<newMember>, from.data() + kOld<oldMember>, width);
}

// Old record `number` where the file holds it, or a copy with zeros past the end of the file.
std::span<const uint8_t> oldRecordBytes(const OldPersons& old, int number, OldRecordBytes& copy) {
  const std::span<const uint8_t> held = old.heldBytes;
  const size_t offset = static_cast<size_t>(number - 1) * old_layout::kRecordLength;
  if (offset + old_layout::kRecordLength <= held.size()) {
    return held.subspan(offset, old_layout::kRecordLength);
  }
  readRecord(old.file, number, copy);
  return copy;
}

uint8_t sexOf(uint8_t flags) {
  return (flags & old_layout::kFemaleFlag) != 0 ? new_layout::kFemale : new_layout::kMale;
}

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
  rec.sex = sexOf(own.flags);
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

// The old record that gives the spouse's half of a person's couple data: the one the spouse
// pointer names when the flags record a spouse and the pointer names a person record, else 0
// for the blank old record.
int spouseRecordOf(const OldPersons& old, uint8_t flags, int16_t spouse) {
  if ((flags & old_layout::kSpouseBits) == 0 || spouse == 0) {
    return 0;
  }
  return renumberPointer(spouse, old.lastRecord) != 0 ? spouse : 0;
}

// What the conversion of a record makes: the whole record, or only its family links (and the
// repair lines they take), which read fewer fields of the old records.
enum class Made { WholeRecord, Links };

// Old record `number` as far as `made` needs it.
template <Made made>
OldPersonRecord readOld(const OldPersons& old, int number) {
  OldRecordBytes copy;
  const std::span<const uint8_t> bytes = oldRecordBytes(old, number, copy);
  return made == Made::WholeRecord ? decodeOldPersonRecord(bytes) : decodeOldPersonLinks(bytes);
}

// The spouse pointer of a person whose flags record a spouse, and the spouse's old record: the
// blank old record unless the pointer names a person record.
template <Made made>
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
  const int spouseRecord = spouseRecordOf(conversion.old(), own.flags, own.spouse);
  return spouseRecord != 0 ? readOld<made>(conversion.old(), spouseRecord) : OldPersonRecord{};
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

// The new record of one old record, or only its links. The repair lines come in the order of
// the fields: father, spouse, marriage chain, sibling, first child.
template <Made made = Made::WholeRecord>
NewPersonRecord convertRecord(RecordConversion& conversion) {
  NewPersonRecord rec;
  const OldPersons& old = conversion.old();
  if (old.deletedMark[static_cast<size_t>(conversion.oldNumber())] == -1) {
    if (conversion.reports()) {
      conversion.report(conversion.repair(RepairKind::BlankRecord, RepairField::None));
    }
    return rec;
  }
  const OldPersonRecord own = readOld<made>(old, conversion.oldNumber());
  conversion.setOwn(own);
  if constexpr (made == Made::WholeRecord) {
    copyOwnFields(own, rec);
  } else {
    rec.sex = sexOf(own.flags);
  }
  rec.father = conversion.renumber(RepairField::Father, own.father);
  const OldPersonRecord spouseRecord = convertSpouse<made>(conversion, own, rec);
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
    // The rest of the record is made again when it is written.
    const NewPersonRecord rec = convertRecord<Made::Links>(conversion);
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
  if (old.deletedMark[static_cast<size_t>(r)] == -1) {
    return rec;
  }
  OldRecordBytes copy;
  const std::span<const uint8_t> own = oldRecordBytes(old, r, copy);
  rec.surnameRef = decodeInt16(own, kOld<&OldPersonRecord::surnameRef>);
  rec.givenNamesRef = decodeInt16(own, kOld<&OldPersonRecord::givenNamesRef>);
  rec.thirdNameRef = decodeInt16(own, kOld<&OldPersonRecord::thirdNameRef>);
  rec.splitNameRef = decodeInt16(own, kOld<&OldPersonRecord::splitNameRef>);
  rec.sex = sexOf(own[old_layout::kFlags]);
  rec.event1Date = decodeUint24(own, kOld<&OldPersonRecord::event1Date>);
  return rec;
}

void encodeConvertedFields(const OldPersons& old, int16_t number, std::span<uint8_t> out) {
  const int r = number + 16;
  if (old.deletedMark[static_cast<size_t>(r)] == -1) {
    return;
  }
  OldRecordBytes ownCopy;
  const std::span<const uint8_t> own = oldRecordBytes(old, r, ownCopy);
  copyField<&NewPersonRecord::surnameRef, &OldPersonRecord::surnameRef>(out, own);
  copyField<&NewPersonRecord::givenNamesRef, &OldPersonRecord::givenNamesRef>(out, own);
  copyField<&NewPersonRecord::thirdNameRef, &OldPersonRecord::thirdNameRef>(out, own);
  copyField<&NewPersonRecord::splitNameRef, &OldPersonRecord::splitNameRef>(out, own);
  copyField<&NewPersonRecord::splitNameRef2, &OldPersonRecord::splitNameRef>(out, own);
  const uint8_t flags = own[old_layout::kFlags];
  out[kNew<&NewPersonRecord::sex>] = sexOf(flags);
  copyField<&NewPersonRecord::event1Date, &OldPersonRecord::event1Date>(out, own);
  copyField<&NewPersonRecord::event1Ref, &OldPersonRecord::event1Ref>(out, own);
  copyField<&NewPersonRecord::event2Date, &OldPersonRecord::event2Date>(out, own);
  copyField<&NewPersonRecord::event2Ref, &OldPersonRecord::event2Ref>(out, own);
  copyField<&NewPersonRecord::event3Date, &OldPersonRecord::event3Date>(out, own);
  copyField<&NewPersonRecord::event3Ref, &OldPersonRecord::event3Ref>(out, own);
  copyField<&NewPersonRecord::event4Date, &OldPersonRecord::event4Date>(out, own);
  copyField<&NewPersonRecord::event4Ref, &OldPersonRecord::event4Ref>(out, own);
  copyField<&NewPersonRecord::auxCode, &OldPersonRecord::auxCode>(out, own);
  copyField<&NewPersonRecord::auxValue1, &OldPersonRecord::auxValue1>(out, own);
  copyField<&NewPersonRecord::auxValue2, &OldPersonRecord::auxValue2>(out, own);

  const int16_t spousePointer = decodeInt16(own, kOld<&OldPersonRecord::spouse>);
  const int spouseRecord = spouseRecordOf(old, flags, spousePointer);
  OldRecordBytes spouseCopy{};
  const std::span<const uint8_t> spouse =
      spouseRecord != 0 ? oldRecordBytes(old, spouseRecord, spouseCopy) : spouseCopy;
  // As in gatherCoupleData: the person is the husband unless a woman with a spouse.
  const bool ownIsHusband = sexOf(flags) == new_layout::kMale || spouseRecord == 0;
  const std::span<const uint8_t> husband = ownIsHusband ? own : spouse;
  const std::span<const uint8_t> wife = ownIsHusband ? spouse : own;
  copyField<&NewPersonRecord::marriageDate, &OldPersonRecord::coupleDate>(out, husband);
  copyField<&NewPersonRecord::marriageRef, &OldPersonRecord::coupleWordA>(out, wife);
  copyField<&NewPersonRecord::husbandWordB, &OldPersonRecord::coupleWordB>(out, husband);
  copyField<&NewPersonRecord::husbandWordA, &OldPersonRecord::coupleWordA>(out, husband);
  // The wife's date and couple byte lie one after the other in both layouts.
  static_assert(kOld<&OldPersonRecord::coupleByte> == kOld<&OldPersonRecord::coupleDate> + 3);
  std::memcpy(out.data() + kNew<&NewPersonRecord::wifeCoupleData>,
              wife.data() + kOld<&OldPersonRecord::coupleDate>, 4);
}

}  // namespace kjconv
