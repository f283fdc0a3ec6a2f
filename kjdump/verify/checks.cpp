#include "kjdump/verify.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "index/alphabetical_index.h"
#include "index/index_tables.h"
#include "index/sort_key.h"
#include "kjdump/collecting_console.h"
#include "kjdump/shown_text.h"
#include "newdb/new_person_record.h"
#include "olddb/old_person_file.h"

namespace kjconv {

namespace {

using old_layout::kFirstPersonRecord;

constexpr int kHighestRecordNumber = 32767;
// Old record r becomes new record r - 16.
constexpr int kRenumbering = kFirstPersonRecord - 1;

bool recordsSpouse(const OldPersonRecord& record) {
  return (record.flags & old_layout::kSpouseBits) != 0;
}

bool isFemale(const OldPersonRecord& record) {
  return (record.flags & old_layout::kFemaleFlag) != 0;
}

template <size_t N>
std::string hexBytes(const std::array<uint8_t, N>& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    text += formatted(text.empty() ? "%02X" : " %02X", byte);
  }
  return text;
}

// The reconciliation of one new person file with its old database. The records of both files
// are held in memory by record number; `expected_` is what the rules give every new record:
// the conversion of its old record, then every collapse repair that the duplicates in the file
// stand for, made in their order.
class Reconciliation {
 public:
  Reconciliation(const NameTextFile& names, VerifyResult& result)
      : names_(names), result_(result) {}

  // False when the converter refuses the old file, which then has nothing to compare.
  bool readOldFile(File& file);
  void readNewFile(File& file);
  void convertOldRecords();
  void replayRepairs();
  void compareRecords();
  void checkFathers();
  void checkSpouses();
  void checkMothers();
  void checkRanks();
  void sortInherited();

 private:
  bool inRange(int16_t pointer) const {
    return pointer >= kFirstPersonRecord && pointer <= lastRecord_;
  }
  bool isDeleted(int oldRecord) const { return deletedMark_[static_cast<size_t>(oldRecord)] == -1; }
  const OldPersonRecord& oldAt(int oldRecord) const { return old_[static_cast<size_t>(oldRecord)]; }
  const NewPersonRecord& foundAt(int record) const { return found_[static_cast<size_t>(record)]; }
  NewPersonRecord& expectedAt(int record) { return expected_[static_cast<size_t>(record)]; }
  bool isConverted(int record) const { return record >= 1 && record <= converted_; }
  bool inNewFile(int record) const { return record >= 1 && record <= count_; }
  // The converted record that a record of the new file stands for: itself, or for a duplicate
  // the person it was split from; 0 for none.
  int personOf(int record) const {
    return inNewFile(record) ? personOf_[static_cast<size_t>(record)] : 0;
  }
  // Calls visit(r) for each record r of one person: the converted record, then its duplicates.
  template <class Visit>
  void forEachRecordOf(int person, const Visit& visit) const {
    visit(person);
    for (const int duplicate : duplicatesOf_[static_cast<size_t>(person)]) {
      visit(duplicate);
    }
  }

  std::string oldName(int oldRecord) const {
    const OldPersonRecord& r = oldAt(oldRecord);
    return personName(names_, r.givenNamesRef, r.surnameRef);
  }
  std::string oldPlace(int oldRecord) const;
  std::string newPlace(int record) const;
  std::string pointerText(int16_t pointer) const;
  std::string valueText(FieldKind kind, int16_t value) const;
  std::string valueText(FieldKind kind, uint8_t value) const;
  std::string valueText(FieldKind, uint32_t value) const { return formatted("%u", value); }
  template <size_t N>
  std::string valueText(FieldKind, const std::array<uint8_t, N>& bytes) const {
    return hexBytes(bytes);
  }
  std::string valueText(FieldKind, const SpareWords& words) const {
    return formatted("%d %d %d", words[0], words[1], words[2]);
  }

  void inherit(int oldRecord, const std::string& what) {
    result_.inherited.push_back({oldRecord, oldPlace(oldRecord) + ": " + what});
  }
  void differ(VerifyKind kind, int record, const std::string& text) {
    const int oldRecord = isConverted(record) ? record + kRenumbering : 0;
    result_.differences.push_back({kind, record, oldRecord, text});
  }
  // A relation of the old file that does not hold in the new one, `what` telling how. When
  // the fields concerned are what the rules give, the old file's own links made it so: it is
  // inherited.
  void relationFails(VerifyKind kind, int record, bool fieldsAsTheRulesGive,
                     const std::string& what);

  int16_t renumbered(int oldRecord, const char* what, int16_t pointer, int wifeRecord = 0);
  NewPersonRecord convertedRecord(int oldRecord);
  void split(int person, int duplicate);
  void compareRecord(VerifyKind kind, int record);

  const NameTextFile& names_;
  VerifyResult& result_;
  int16_t lastRecord_ = 0;
  int converted_ = 0;
  int count_ = 0;
  std::vector<OldPersonRecord> old_;       // by old record number
  std::vector<int16_t> deletedMark_;       // by old record number
  std::vector<NewPersonRecord> found_;     // by new record number
  std::vector<NewPersonRecord> expected_;  // by new record number
  std::vector<int> personOf_;              // by new record number
  std::vector<int> splitFrom_;             // for a duplicate: the record split into it
  std::vector<int> walkedBy_;  // the duplicate whose children walk passed the record last
  std::vector<std::vector<int>> duplicatesOf_;  // by converted record
};

std::string Reconciliation::oldPlace(int oldRecord) const {
  if (oldRecord == 0) {
    return "header";
  }
  const int record = oldRecord - kRenumbering;
  return isDeleted(oldRecord)
             ? formatted("old record %d (deleted, new record %d)", oldRecord, record)
             : formatted("old record %d (new record %d, %s)", oldRecord, record,
                         oldName(oldRecord).c_str());
}

std::string Reconciliation::newPlace(int record) const {
  if (isConverted(record)) {
    const int oldRecord = record + kRenumbering;
    return isDeleted(oldRecord)
               ? formatted("new record %d (old record %d, deleted)", record, oldRecord)
               : formatted("new record %d (old record %d, %s)", record, oldRecord,
                           oldName(oldRecord).c_str());
  }
  return "new record " + pointerText(static_cast<int16_t>(record));
}

std::string Reconciliation::pointerText(int16_t pointer) const {
  if (!inNewFile(pointer)) {
    return formatted("%d", pointer);
  }
  if (isConverted(pointer) && isDeleted(pointer + kRenumbering)) {
    return formatted("%d (a blank record)", pointer);
  }
  const NewPersonRecord& record = expected_[static_cast<size_t>(pointer)];
  const std::string name = personName(names_, record.givenNamesRef, record.surnameRef);
  if (isConverted(pointer)) {
    return formatted("%d (%s)", pointer, name.c_str());
  }
  const int from = splitFrom_[static_cast<size_t>(pointer)];
  return from == 0 ? formatted("%d (a duplicate)", pointer)
                   : formatted("%d (duplicate of new record %d, %s)", pointer, from, name.c_str());
}

std::string Reconciliation::valueText(FieldKind kind, int16_t value) const {
  switch (kind) {
    case FieldKind::NameItem:
      return formatted("%d %s", value, quotedText(readItem(names_, value)).c_str());
    case FieldKind::Pointer:
      return pointerText(value);
    default:
      return formatted("%d", value);
  }
}

std::string Reconciliation::valueText(FieldKind kind, uint8_t value) const {
  if (kind == FieldKind::Sex && (value == new_layout::kMale || value == new_layout::kFemale)) {
    return std::string(1, static_cast<char>(value));
  }
  return formatted("0x%02X", value);
}

void Reconciliation::relationFails(VerifyKind kind, int record, bool fieldsAsTheRulesGive,
                                   const std::string& what) {
  if (fieldsAsTheRulesGive) {
    inherit(record + kRenumbering, what + ", which is what the rules make of the old file's links");
    return;
  }
  ++result_.count(kind).differing;
  differ(kind, record, newPlace(record) + ": " + what);
}

bool Reconciliation::readOldFile(File& file) {
  const long lastRecord = countPersonRecords(file);
  result_.lastRecord = static_cast<int>(lastRecord);
  if (lastRecord < kFirstPersonRecord || lastRecord > old_layout::kLargestFile) {
    differ(VerifyKind::Records, 0,
           lastRecord < kFirstPersonRecord
               ? "the old file holds no person records (they start at record 17): the "
                 "conversion converts nothing"
               : "the old file holds more than 32767 records: the conversion refuses it");
    ++result_.count(VerifyKind::Records).differing;
    return false;
  }
  lastRecord_ = static_cast<int16_t>(lastRecord);
  converted_ = lastRecord_ - kRenumbering;
  result_.converted = converted_;

  OldRecordBytes headerBytes;
  readRecord(file, 1, headerBytes);
  const OldHeader header = decodeOldHeader(headerBytes);
  CollectingConsole report;
  const int16_t effectiveVersion = interpretHeader(header, report);
  deletedMark_.assign(static_cast<size_t>(lastRecord_) + 1, 0);
  walkDeletedChain(file, header, effectiveVersion, lastRecord_, deletedMark_, report);

  old_.resize(static_cast<size_t>(lastRecord_) + 1);
  for (int r = kFirstPersonRecord; r <= lastRecord_; ++r) {
    old_[static_cast<size_t>(r)] = readOldRecord(file, r);
  }

  // The walk marks the chain up to a link outside the person records or back to a record on
  // it; following the links as many times as it marked records leads to that link.
  const auto marked = std::count(deletedMark_.begin(), deletedMark_.end(), int16_t{-1});
  int last = 0;
  int16_t link = header.deletedHead;
  for (long i = 0; i < marked; ++i) {
    last = link;
    link = nextDeletedLink(oldAt(link), effectiveVersion);
  }
  if (link != 0) {
    inherit(last,
            formatted(
                "%s, %d, %s; the chain of deleted records ends there",
                last == 0 ? "deletedHead" : "the link to the next deleted record", link,
                inRange(link)
                    ? "names a record already on the chain"
                    : formatted("lies outside the person records 17 to %d", lastRecord_).c_str()));
  }
  for (int r = kFirstPersonRecord; r <= lastRecord_; ++r) {
    if (!isDeleted(r)) {
      continue;
    }
    const OldPersonRecord& record = oldAt(r);
    std::string held;
    for (const auto& [name, value] :
         {std::pair{"father", record.father}, std::pair{"otherMarriage", record.otherMarriage},
          std::pair{"sibling", record.sibling}, std::pair{"spouse", record.spouse},
          std::pair{"firstMarriage", record.firstMarriage}}) {
      if (value != 0) {
        held += formatted("%s%s %d", held.empty() ? "" : ", ", name, value);
      }
    }
    if (!held.empty()) {
      inherit(r, "a deleted record that holds pointers (" + held + "); its new record is blank");
    }
  }
  return true;
}

void Reconciliation::readNewFile(File& file) {
  const int64_t length = file.length();
  const auto recordLength = static_cast<int64_t>(new_layout::kRecordLength);
  count_ = countNewRecords(file);
  VerifyCount& records = result_.count(VerifyKind::Records);
  if (length % recordLength != 0) {
    differ(VerifyKind::Records, 0,
           formatted("the new file's length, %lld bytes, is not a whole number of 109-byte "
                     "records",
                     static_cast<long long>(length)));
    ++records.differing;
  }
  if (count_ > kHighestRecordNumber) {
    differ(VerifyKind::Records, 0,
           formatted("the new file holds %d records, more than record numbers can name; those "
                     "after record 32767 are not checked",
                     count_));
    ++records.differing;
    count_ = kHighestRecordNumber;
  }
  if (count_ < converted_) {
    differ(VerifyKind::Records, count_ + 1,
           formatted("the new file ends after record %d: new records %d to %d, converted from "
                     "old records %d to %d, are missing",
                     count_, count_ + 1, converted_, count_ + 1 + kRenumbering, lastRecord_));
    ++records.differing;
  }
  records.checked = count_;
  result_.records = count_;
  found_.resize(static_cast<size_t>(count_) + 1);
  for (int r = 1; r <= count_; ++r) {
    found_[static_cast<size_t>(r)] = readNewRecord(file, r);
  }
}

// `what` names the pointer; `wifeRecord`, when not 0, is the old record of the wife it was
// taken from.
int16_t Reconciliation::renumbered(int oldRecord, const char* what, int16_t pointer,
                                   int wifeRecord) {
  const bool outside = pointer != 0 && !inRange(pointer);
  if (outside || (pointer != 0 && isDeleted(pointer))) {
    const std::string named =
        formatted("%s %d", what, pointer) +
        (wifeRecord == 0 ? "" : formatted(" from its wife's old record %d", wifeRecord));
    inherit(oldRecord, named + (outside ? formatted(" lies outside the person records 17 to %d; "
                                                    "the conversion cleared it",
                                                    lastRecord_)
                                        : formatted(" names a deleted record; new record %d is "
                                                    "blank",
                                                    pointer - kRenumbering)));
  }
  return pointer == 0 || outside ? 0 : static_cast<int16_t>(pointer - kRenumbering);
}

// The new record of an old record as the conversion makes it, before any collapse repair. The
// repairs it makes on the way are problems of the old file.
NewPersonRecord Reconciliation::convertedRecord(int oldRecord) {
  NewPersonRecord rec;
  if (isDeleted(oldRecord)) {
    return rec;
  }
  const OldPersonRecord& own = oldAt(oldRecord);
  rec.surnameRef = own.surnameRef;
  rec.givenNamesRef = own.givenNamesRef;
  rec.thirdNameRef = own.thirdNameRef;
  rec.splitNameRef = own.splitNameRef;
  rec.splitNameRef2 = own.splitNameRef;
  rec.sex = isFemale(own) ? new_layout::kFemale : new_layout::kMale;
  rec.event1Date = own.event1Date;
  rec.event1Ref = own.event1Ref;
  rec.event2Date = own.event2Date;
  rec.event2Ref = own.event2Ref;
  rec.event3Date = own.event3Date;
  rec.event3Ref = own.event3Ref;
  rec.event4Date = own.event4Date;
  rec.event4Ref = own.event4Ref;
  rec.father = renumbered(oldRecord, "father pointer", own.father);

  // The spouse's old record supplies the other half of the couple data; a blank one when the
  // pointer names no person record.
  OldPersonRecord spouseRecord;
  if (recordsSpouse(own)) {
    rec.spouse = renumbered(oldRecord, "spouse pointer", own.spouse);
    if (own.spouse == 0) {
      inherit(oldRecord, formatted("its flags (0x%02X) record a spouse, but its spouse pointer "
                                   "is 0; it stays without a spouse",
                                   own.flags));
    } else if (rec.spouse != 0) {
      spouseRecord = oldAt(own.spouse);
    }
  } else if (own.spouse != 0) {
    inherit(oldRecord, formatted("spouse pointer %d without a spouse in its flags (0x%02X): the "
                                 "conversion does not carry it over",
                                 own.spouse, own.flags));
  }
  rec.firstMarriage = renumbered(oldRecord, "firstMarriage pointer", own.firstMarriage);
  rec.otherMarriage = renumbered(oldRecord, "otherMarriage pointer", own.otherMarriage);
  if (rec.firstMarriage == 0 && rec.otherMarriage == 0 && rec.spouse != 0) {
    rec.firstMarriage = static_cast<int16_t>(oldRecord - kRenumbering);
    inherit(oldRecord,
            "married without a firstMarriage or otherMarriage pointer: the conversion makes it "
            "the first record of its own marriage chain");
  }
  rec.sibling = renumbered(oldRecord, "sibling pointer", own.sibling);
  rec.auxCode = own.auxCode;
  std::copy(own.auxValue1.begin(), own.auxValue1.end(), rec.auxValue1.begin());
  std::copy(own.auxValue2.begin(), own.auxValue2.end(), rec.auxValue2.begin());

  // A man, and anybody without a spouse, holds the husband's half; a married woman the wife's.
  const bool ownIsHusband = rec.sex == new_layout::kMale || rec.spouse == 0;
  const OldPersonRecord& husband = ownIsHusband ? own : spouseRecord;
  const OldPersonRecord& wife = ownIsHusband ? spouseRecord : own;
  rec.marriageDate = husband.coupleDate;
  rec.marriageRef = wife.coupleWordA;
  rec.husbandWordB = husband.coupleWordB;
  rec.husbandWordA = husband.coupleWordA;
  rec.firstChild =
      renumbered(oldRecord, "first child pointer", wife.coupleWordB, ownIsHusband ? own.spouse : 0);
  rec.wifeCoupleData = {static_cast<uint8_t>(wife.coupleDate),
                        static_cast<uint8_t>(wife.coupleDate >> 8),
                        static_cast<uint8_t>(wife.coupleDate >> 16), wife.coupleByte, 0};
  return rec;
}

void Reconciliation::convertOldRecords() {
  const size_t size = static_cast<size_t>(std::max(count_, converted_)) + 1;
  expected_.resize(size);
  personOf_.assign(size, 0);
  splitFrom_.assign(size, 0);
  walkedBy_.assign(size, 0);
  duplicatesOf_.resize(static_cast<size_t>(converted_) + 1);
  for (int r = kFirstPersonRecord; r <= lastRecord_; ++r) {
    const int record = r - kRenumbering;
    expectedAt(record) = convertedRecord(r);
    personOf_[static_cast<size_t>(record)] = record;
  }
}

// The collapse repair that made `duplicate` out of `person`: the person keeps its place as a
// child and sibling, the duplicate takes over its spouse and children.
void Reconciliation::split(int person, int duplicate) {
  NewPersonRecord& kept = expectedAt(person);
  NewPersonRecord copy = kept;
  kept.duplicateLink = static_cast<int16_t>(duplicate);
  kept.spouse = 0;
  kept.firstChild = 0;
  copy.duplicateLink = static_cast<int16_t>(-person);
  copy.father = 0;
  copy.otherMarriage = 0;
  copy.sibling = 0;
  copy.firstMarriage = static_cast<int16_t>(duplicate);
  expectedAt(duplicate) = copy;
  // The links name records before the duplicate, unless they are those of a duplicate that
  // stands for nobody, which are taken as the file holds them.
  const auto before = [&](int record) { return record >= 1 && record < duplicate; };
  if (before(copy.spouse)) {
    expectedAt(copy.spouse).spouse = static_cast<int16_t>(duplicate);
  }
  if (!before(copy.firstChild) || copy.sex != new_layout::kMale) {
    return;
  }
  // Every record of the children, each child's later marriages included, from the first
  // record of the first child's marriage chain; a chain that comes back ends there.
  int child = copy.firstChild;
  if (expectedAt(child).spouse != 0) {
    child = expectedAt(child).firstMarriage;
  }
  while (before(child) && walkedBy_[static_cast<size_t>(child)] != duplicate) {
    walkedBy_[static_cast<size_t>(child)] = duplicate;
    NewPersonRecord& record = expectedAt(child);
    record.father = static_cast<int16_t>(duplicate);
    child = record.otherMarriage != 0 ? record.otherMarriage : record.sibling;
  }
}

// Each record after the converted ones is a duplicate, appended by a collapse repair in the
// order of the numbers. Its duplicateLink names the record split into it, negated; when a
// later repair split the duplicate itself, that record still names it as its duplicate.
void Reconciliation::replayRepairs() {
  std::vector<int> namedBy(static_cast<size_t>(count_) + 1, 0);
  for (int r = count_; r >= 1; --r) {
    const int link = foundAt(r).duplicateLink;
    if (link > 0 && link <= count_) {
      namedBy[static_cast<size_t>(link)] = r;
    }
  }
  for (int n = converted_ + 1; n <= count_; ++n) {
    const int link = foundAt(n).duplicateLink;
    int from = 0;
    if (link < 0 && -link < n) {
      from = -link;
    } else if (const int namer = namedBy[static_cast<size_t>(n)]; namer != 0 && namer < n) {
      from = namer;
    }
    if (from == 0) {
      expectedAt(n) = foundAt(n);
      continue;
    }
    splitFrom_[static_cast<size_t>(n)] = from;
    const int person = personOf_[static_cast<size_t>(from)];
    personOf_[static_cast<size_t>(n)] = person;
    if (person != 0) {
      duplicatesOf_[static_cast<size_t>(person)].push_back(n);
    }
    split(from, n);
  }
}

void Reconciliation::compareRecord(VerifyKind kind, int record) {
  const NewPersonRecord& found = foundAt(record);
  const NewPersonRecord& expected = expectedAt(record);
  VerifyCount& count = result_.count(kind);
  ++count.checked;
  NewPersonRecord unranked = found;
  unranked.indexRank = expected.indexRank;
  if (unranked == expected) {
    return;
  }
  bool differs = false;
  forEachField(new_layout::kFields, [&](const auto& field) {
    // The ranks are checked on their own.
    if (isField(field, &NewPersonRecord::indexRank) ||
        found.*field.member == expected.*field.member) {
      return;
    }
    differs = true;
    differ(kind, record,
           newPlace(record) + ": " + field.name + " " + valueText(field.kind, found.*field.member) +
               ", expected " + valueText(field.kind, expected.*field.member));
  });
  count.differing += differs ? 1 : 0;
}

void Reconciliation::compareRecords() {
  for (int r = kFirstPersonRecord; r <= lastRecord_; ++r) {
    const int record = r - kRenumbering;
    const VerifyKind kind = isDeleted(r) ? VerifyKind::Deleted : VerifyKind::Persons;
    if (inNewFile(record)) {
      compareRecord(kind, record);
    } else {
      // Missing: the file's length tells.
      ++result_.count(kind).checked;
      ++result_.count(kind).differing;
    }
  }
  for (int n = converted_ + 1; n <= count_; ++n) {
    if (splitFrom_[static_cast<size_t>(n)] != 0) {
      compareRecord(VerifyKind::Duplicates, n);
      continue;
    }
    differ(VerifyKind::Duplicates, n,
           formatted("new record %d (a duplicate): stands for no person: its duplicateLink is "
                     "%d, and no record before it names it as its duplicate",
                     n, foundAt(n).duplicateLink));
    ++result_.count(VerifyKind::Duplicates).checked;
    ++result_.count(VerifyKind::Duplicates).differing;
  }
}

void Reconciliation::checkFathers() {
  for (int r = kFirstPersonRecord; r <= lastRecord_; ++r) {
    const int16_t father = oldAt(r).father;
    // A father pointer that the conversion clears, or one to a blank record, is inherited.
    if (isDeleted(r) || !inRange(father) || isDeleted(father)) {
      continue;
    }
    const OldPersonRecord& fatherRecord = oldAt(father);
    if (!recordsSpouse(fatherRecord) || !inRange(fatherRecord.spouse)) {
      inherit(r, "its father, " + oldPlace(father) +
                     ", has no spouse: no mother's children chain leads to it");
    }
    const int record = r - kRenumbering;
    if (!inNewFile(record)) {
      continue;
    }
    ++result_.count(VerifyKind::Fathers).checked;
    const int16_t pointer = foundAt(record).father;
    if (personOf(pointer) == father - kRenumbering) {
      continue;
    }
    relationFails(VerifyKind::Fathers, record, pointer == expectedAt(record).father,
                  "its father in the old file is " + oldPlace(father) +
                      ", but its father pointer is " + pointerText(pointer));
  }
}

void Reconciliation::checkSpouses() {
  // Whether a record of the person names a record of the other as its spouse.
  const auto namesSpouse = [&](int person, int other) {
    bool names = false;
    forEachRecordOf(person, [&](int r) { names = names || personOf(foundAt(r).spouse) == other; });
    return names;
  };
  const auto spousePointers = [&](int person) {
    std::string text;
    forEachRecordOf(person, [&](int r) {
      text += formatted("%s%d", text.empty() ? "" : ", ", foundAt(r).spouse);
    });
    return text;
  };
  const auto asTheRulesGive = [&](int person) {
    bool asGiven = true;
    forEachRecordOf(person,
                    [&](int r) { asGiven = asGiven && foundAt(r).spouse == expectedAt(r).spouse; });
    return asGiven;
  };
  for (int r = kFirstPersonRecord; r <= lastRecord_; ++r) {
    const OldPersonRecord& own = oldAt(r);
    const int16_t spouse = own.spouse;
    if (isDeleted(r) || !recordsSpouse(own) || !inRange(spouse) || isDeleted(spouse)) {
      continue;
    }
    if (spouse == r) {
      inherit(r, "its spouse pointer names the record itself");
      continue;
    }
    const OldPersonRecord& other = oldAt(spouse);
    if (!recordsSpouse(other) || other.spouse != r) {
      inherit(r, formatted("one-sided spouse pointer: it names %s, whose spouse pointer is %d%s",
                           oldPlace(spouse).c_str(), other.spouse,
                           recordsSpouse(other) ? "" : " without a spouse in its flags"));
      continue;
    }
    const int a = r - kRenumbering;
    const int b = spouse - kRenumbering;
    // Each couple once.
    if (spouse < r || !inNewFile(a) || !inNewFile(b)) {
      continue;
    }
    ++result_.count(VerifyKind::Spouses).checked;
    if (namesSpouse(a, b) && namesSpouse(b, a)) {
      continue;
    }
    relationFails(VerifyKind::Spouses, a, asTheRulesGive(a) && asTheRulesGive(b),
                  "married in the old file to " + newPlace(b) + ", but the spouse pointers are " +
                      spousePointers(a) + " and " + spousePointers(b));
  }
}

void Reconciliation::checkMothers() {
  // reached[r] is the mother whose children chain in the new file reached record r last.
  std::vector<int> reached(static_cast<size_t>(count_) + 1, 0);
  // onChain[r] is the mother whose children chain in the old file passed old record r last.
  std::vector<int> onChain(static_cast<size_t>(lastRecord_) + 1, 0);
  for (int r = kFirstPersonRecord; r <= lastRecord_; ++r) {
    const OldPersonRecord& mother = oldAt(r);
    // Only a married woman's coupleWordB is a first child pointer.
    if (isDeleted(r) || !isFemale(mother) || !recordsSpouse(mother) || !inRange(mother.spouse)) {
      continue;
    }
    std::vector<int> children;
    int16_t child = mother.coupleWordB;
    while (inRange(child) && !isDeleted(child) && onChain[static_cast<size_t>(child)] != r) {
      onChain[static_cast<size_t>(child)] = r;
      children.push_back(child);
      const OldPersonRecord& record = oldAt(child);
      if (record.father != mother.spouse) {
        inherit(child, formatted("on the children chain of %s, but its father pointer is %d, "
                                 "not her husband's record %d",
                                 oldPlace(r).c_str(), record.father, mother.spouse));
      }
      child = record.sibling;
    }
    if (inRange(child) && !isDeleted(child)) {
      inherit(r, formatted("its children chain comes back to old record %d and ends there",
                           static_cast<int>(child)));
    }
    const int m = r - kRenumbering;
    if (children.empty() || !inNewFile(m)) {
      continue;
    }
    bool firstChildAsTheRulesGive = true;
    forEachRecordOf(m, [&](int record) {
      firstChildAsTheRulesGive =
          firstChildAsTheRulesGive && foundAt(record).firstChild == expectedAt(record).firstChild;
      for (int c = foundAt(record).firstChild; inNewFile(c) && reached[static_cast<size_t>(c)] != m;
           c = foundAt(c).sibling) {
        reached[static_cast<size_t>(c)] = m;
      }
    });
    bool siblingsAsTheRulesGive = true;
    for (const int c : children) {
      const int record = c - kRenumbering;
      siblingsAsTheRulesGive = siblingsAsTheRulesGive && inNewFile(record) &&
                               foundAt(record).sibling == expectedAt(record).sibling;
    }
    for (const int c : children) {
      const int record = c - kRenumbering;
      if (!inNewFile(record)) {
        continue;
      }
      ++result_.count(VerifyKind::Mothers).checked;
      if (reached[static_cast<size_t>(record)] == m) {
        continue;
      }
      relationFails(VerifyKind::Mothers, record, firstChildAsTheRulesGive && siblingsAsTheRulesGive,
                    "a child of " + newPlace(m) +
                        " in the old file, but her first child and its siblings do not reach it");
    }
  }
}

void Reconciliation::checkRanks() {
  VerifyCount& count = result_.count(VerifyKind::Ranks);
  count.checked = count_;
  if (count_ > 0 && std::all_of(found_.begin() + 1, found_.end(),
                                [](const NewPersonRecord& r) { return r.indexRank == 0; })) {
    differ(VerifyKind::Ranks, 0, "no record has a rank: the alphabetical order was not stored");
    count.differing = count_;
    return;
  }
  // holder[p] is the first record found with rank p.
  std::vector<int> holder(static_cast<size_t>(count_) + 1, 0);
  for (int r = 1; r <= count_; ++r) {
    const int rank = foundAt(r).indexRank;
    if (rank < 1 || rank > count_) {
      differ(VerifyKind::Ranks, r,
             formatted("%s: indexRank %d lies outside 1 to %d", newPlace(r).c_str(), rank, count_));
    } else if (const int first = holder[static_cast<size_t>(rank)]; first != 0) {
      differ(VerifyKind::Ranks, r,
             formatted("%s: indexRank %d, which new record %d holds too", newPlace(r).c_str(), rank,
                       first));
    } else {
      holder[static_cast<size_t>(rank)] = r;
      continue;
    }
    ++count.differing;
  }
  bool permutation = count.differing == 0;
  for (int rank = 1; rank <= count_; ++rank) {
    if (holder[static_cast<size_t>(rank)] == 0) {
      differ(VerifyKind::Ranks, 0, formatted("rank %d is held by no record", rank));
      ++count.differing;
      permutation = false;
    }
  }
  if (!permutation || count_ == 0) {
    return;
  }
  // The index tables as the index fills them, from the records already read.
  const size_t size = static_cast<size_t>(count_) + 1;
  IndexTables tables{std::vector<int16_t>(size), std::vector<int16_t>(size),
                     std::vector<int16_t>(size), std::vector<int16_t>(size),
                     std::vector<int16_t>(size)};
  for (size_t r = 1; r < size; ++r) {
    const NewPersonRecord& record = found_[r];
    tables.surnameRefs[r] = record.surnameRef;
    tables.givenNamesRefs[r] = record.givenNamesRef;
    tables.thirdNameRefs[r] = record.thirdNameRef;
    tables.splitNameRefs[r] = record.splitNameRef;
    tables.yearKeys[r] = yearKey(record.event1Date);
  }
  // Taken by rank, the sort keys go through the buckets A to Z and then the rest, ascending
  // inside each bucket; equal keys may come in any order.
  const SortKeys keys = buildSortKeys(tables, names_, count_);
  std::string_view before = sortKey(keys, holder[1]);
  for (int rank = 2; rank <= count_; ++rank) {
    const int r = holder[static_cast<size_t>(rank)];
    const std::string_view key = sortKey(keys, r);
    const int bucketBefore = keyBucket(before);
    const int bucket = keyBucket(key);
    if (bucketBefore > bucket || (bucketBefore == bucket && before > key)) {
      differ(VerifyKind::Ranks, r,
             formatted("%s: rank %d with the sort key %s, after the key %s of rank %d",
                       newPlace(r).c_str(), rank, quotedText(std::string(key)).c_str(),
                       quotedText(std::string(before)).c_str(), rank - 1));
      ++count.differing;
    }
    before = key;
  }
}

void Reconciliation::sortInherited() {
  std::stable_sort(result_.inherited.begin(), result_.inherited.end(),
                   [](const InheritedProblem& a, const InheritedProblem& b) {
                     return a.oldRecord < b.oldRecord;
                   });
}

const char* const kKindNames[kVerifyKinds] = {"records", "persons", "deleted", "duplicates",
                                              "fathers", "spouses", "mothers", "ranks"};

std::string countsText(const VerifyCount& count) {
  if (count.differing == 0) {
    return formatted("%5d checked, none differ", count.checked);
  }
  return formatted("%5d checked, %d differ%s", count.checked, count.differing,
                   count.differing == 1 ? "s" : "");
}

}  // namespace

VerifyResult verifyConversion(File& oldPersonFile, const NameTextFile& names, File& newPersonFile) {
  VerifyResult result;
  Reconciliation reconciliation(names, result);
  if (!reconciliation.readOldFile(oldPersonFile)) {
    return result;
  }
  reconciliation.readNewFile(newPersonFile);
  reconciliation.convertOldRecords();
  reconciliation.replayRepairs();
  reconciliation.compareRecords();
  reconciliation.checkFathers();
  reconciliation.checkSpouses();
  reconciliation.checkMothers();
  reconciliation.checkRanks();
  reconciliation.sortInherited();
  return result;
}

std::vector<std::string> verifyReport(const VerifyResult& result) {
  std::vector<std::string> lines;
  for (const VerifyDifference& difference : result.differences) {
    lines.push_back("difference  " + difference.text);
  }
  for (const InheritedProblem& problem : result.inherited) {
    lines.push_back("inherited   " + problem.text);
  }
  const int duplicates = result.records - result.converted;
  const int problems = result.count(VerifyKind::Records).differing;
  lines.push_back(
      (result.converted == 0
           ? formatted("%-11s none converted: the old file holds no records to convert",
                       kKindNames[0])
           : formatted("%-11s %5d: %d converted from old records 17 to %d, %d %s", kKindNames[0],
                       result.records, result.converted, result.lastRecord, std::max(duplicates, 0),
                       duplicates == 1 ? "duplicate" : "duplicates")) +
      (problems == 0 ? "" : formatted("; %d problem%s", problems, problems == 1 ? "" : "s")));
  const std::string what[kVerifyKinds] = {
      "",
      "old persons, field by field",
      "deleted records, blank",
      "copies of their persons, linked to them",
      "children and their fathers",
      "couples",
      "children reached from their mothers",
      "each rank once, in alphabetical order",
  };
  for (size_t kind = 1; kind < kVerifyKinds; ++kind) {
    lines.push_back(
        formatted("%-11s %s: ", kKindNames[kind], countsText(result.counts[kind]).c_str()) +
        what[kind]);
  }
  lines.push_back(
      formatted("%-11s %5zu problem%s of the old file, listed above; none fails the check",
                "inherited", result.inherited.size(), result.inherited.size() == 1 ? "" : "s"));
  lines.push_back(result.holds()
                      ? "verified: the new file holds every person of the old file with all its "
                        "data"
                      : formatted("not verified: %zu difference%s between the new file and what "
                                  "the old file gives",
                                  result.differences.size(),
                                  result.differences.size() == 1 ? "" : "s"));
  return lines;
}

}  // namespace kjconv
