#include "kjdump/verify/expected_records.h"

#include <algorithm>

namespace kjconv::verify {

namespace {

using Kind = ConversionNote::Kind;

// The conversion of one old record into its new record, noting the problems it repairs.
class RecordConversion {
 public:
  RecordConversion(const OldFile& old, std::vector<ConversionNote>& notes)
      : old_(old), notes_(notes) {}

  NewPersonRecord convert(int r) {
    NewPersonRecord rec;
    if (old_.isDeleted(r)) {
      return rec;
    }
    const OldPersonRecord& own = old_.at(r);
    rec.surnameRef = own.surnameRef;
    rec.givenNamesRef = own.givenNamesRef;
    rec.thirdNameRef = own.thirdNameRef;
    rec.splitNameRef = own.splitNameRef;
    rec.splitNameRef2 = own.splitNameRef;
    rec.sex = isFemale(own) ? kFemale : kMale;
    rec.event1Date = own.event1Date;
    rec.event1Ref = own.event1Ref;
    rec.event2Date = own.event2Date;
    rec.event2Ref = own.event2Ref;
    rec.event3Date = own.event3Date;
    rec.event3Ref = own.event3Ref;
    rec.event4Date = own.event4Date;
    rec.event4Ref = own.event4Ref;
    rec.father = renumbered(r, "father pointer", own.father);

    // The spouse's old record holds the other half of the couple data; a blank one when the
    // spouse pointer names no person record.
    const OldPersonRecord blank;
    const OldPersonRecord* spouseRecord = &blank;
    if (recordsSpouse(own)) {
      rec.spouse = renumbered(r, "spouse pointer", own.spouse);
      if (own.spouse == 0) {
        notes_.push_back({Kind::SpouseFlagsWithoutPointer, r, "", 0, own.flags});
      } else if (rec.spouse != 0) {
        spouseRecord = &old_.at(own.spouse);
      }
    } else if (own.spouse != 0) {
      notes_.push_back({Kind::SpousePointerWithoutFlags, r, "", own.spouse, own.flags});
    }
    rec.firstMarriage = renumbered(r, "firstMarriage pointer", own.firstMarriage);
    rec.otherMarriage = renumbered(r, "otherMarriage pointer", own.otherMarriage);
    if (rec.firstMarriage == 0 && rec.otherMarriage == 0 && rec.spouse != 0) {
      rec.firstMarriage = static_cast<int16_t>(r - kRenumbering);
      notes_.push_back({Kind::OwnMarriageChain, r});
    }
    rec.sibling = renumbered(r, "sibling pointer", own.sibling);
    rec.auxCode = own.auxCode;
    std::copy(own.auxValue1.begin(), own.auxValue1.end(), rec.auxValue1.begin());
    std::copy(own.auxValue2.begin(), own.auxValue2.end(), rec.auxValue2.begin());

    // A man, and anybody without a spouse, holds the husband's half; a married woman the
    // wife's, her husband's record the other.
    const bool ownIsHusband = rec.sex == kMale || rec.spouse == 0;
    const OldPersonRecord& husband = ownIsHusband ? own : *spouseRecord;
    const OldPersonRecord& wife = ownIsHusband ? *spouseRecord : own;
    rec.marriageDate = husband.coupleDate;
    rec.marriageRef = wife.coupleWordA;
    rec.husbandWordB = husband.coupleWordB;
    rec.firstChild =
        renumbered(r, "first child pointer", wife.coupleWordB, ownIsHusband ? own.spouse : 0);
    rec.husbandWordA = husband.coupleWordA;
    rec.wifeCoupleData = {static_cast<uint8_t>(wife.coupleDate),
                          static_cast<uint8_t>(wife.coupleDate >> 8),
                          static_cast<uint8_t>(wife.coupleDate >> 16), wife.coupleByte, 0};
    return rec;
  }

 private:
  // An old pointer as a new one: old record p becomes new record p - 16; a pointer outside
  // the person records becomes 0. `wifeRecord`, when not 0, is the wife's old record it was
  // taken from.
  int16_t renumbered(int r, const char* pointer, int16_t value, int wifeRecord = 0) {
    if (value == 0) {
      return 0;
    }
    if (!old_.isPerson(value)) {
      notes_.push_back({Kind::PointerOutside, r, pointer, value, 0, wifeRecord});
      return 0;
    }
    if (old_.isDeleted(value)) {
      notes_.push_back({Kind::PointerToDeleted, r, pointer, value, 0, wifeRecord});
    }
    return static_cast<int16_t>(value - kRenumbering);
  }

  const OldFile& old_;
  std::vector<ConversionNote>& notes_;
};

FamilyLinks familyLinks(const NewPersonRecord& record) {
  return {record.father,  record.spouse,     record.firstMarriage, record.otherMarriage,
          record.sibling, record.firstChild, record.duplicateLink, record.sex == kMale};
}

void setFamilyLinks(NewPersonRecord& record, const FamilyLinks& links) {
  record.father = links.father;
  record.spouse = links.spouse;
  record.firstMarriage = links.firstMarriage;
  record.otherMarriage = links.otherMarriage;
  record.sibling = links.sibling;
  record.firstChild = links.firstChild;
  record.duplicateLink = links.duplicateLink;
}

}  // namespace

ExpectedFile expectedFile(const OldFile& old) {
  ExpectedFile expected;
  expected.converted = static_cast<int>(old.lastRecord) - kRenumbering;
  expected.records.resize(static_cast<size_t>(expected.converted) + 1);
  RecordConversion conversion(old, expected.notes);
  std::vector<FamilyLinks> links(expected.records.size());
  for (int r = kFirstPersonRecord; r <= old.lastRecord; ++r) {
    const auto k = static_cast<size_t>(r - kRenumbering);
    expected.records[k] = conversion.convert(r);
    links[k] = familyLinks(expected.records[k]);
  }

  expected.collapses = checkCollapses(std::move(links), linkTableLength(old.lastRecord));
  const CollapseCheck& collapses = expected.collapses;
  // A duplicate is a copy of the record split into it as that record was then; the repairs
  // change only family links, so its other fields are those of that record now.
  const size_t count = collapses.links.size() - 1;
  expected.records.resize(count + 1);
  expected.personOf.assign(count + 1, 0);
  expected.splitFrom.assign(count + 1, 0);
  expected.duplicatesOf.resize(static_cast<size_t>(expected.converted) + 1);
  for (size_t k = 1; k <= count; ++k) {
    expected.personOf[k] = static_cast<int>(k);
  }
  for (const CollapseRepair& repair : collapses.repairs) {
    const auto n = static_cast<size_t>(repair.duplicate);
    const auto a = static_cast<size_t>(repair.split);
    expected.records[n] = expected.records[a];
    expected.splitFrom[n] = repair.split;
    expected.personOf[n] = expected.personOf[a];
    expected.duplicatesOf[static_cast<size_t>(expected.personOf[n])].push_back(repair.duplicate);
  }
  for (size_t k = 1; k <= count; ++k) {
    setFamilyLinks(expected.records[k], collapses.links[k]);
  }
  return expected;
}

}  // namespace kjconv::verify
