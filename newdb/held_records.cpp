/*
 * Makes the records of the new person file on demand from the old data, and writes them all out
 * once at the end. A record is the conversion of the old record that copiedFrom names, overlaid
 * with the current entries of the link tables and of duplicateLinks. Changes go through
 * storeHeldLinks() into those tables, so later reads and the final write see them. appendCopy()
 * has to run before links are stored for the new number, because it clears them.
 */
#include "newdb/held_records.h"

#include <algorithm>
#include <array>

#include "console/records/coding.h"
#include "newdb/record_conversion.h"

namespace kjconv {

namespace {

// The records go out this many at a time: about 64 KiB, so that the disk can take each stretch
// while the next is encoded.
constexpr int kRecordsPerStretch = 600;

// `record` with the links and the duplicate link of record `number`.
NewPersonRecord withHeldLinks(NewPersonRecord record, const HeldRecords& records, int16_t number) {
  const auto k = static_cast<size_t>(number);
  const LinkTables& links = records.links;
  record.firstMarriage = links.firstMarriageLinks[k];
  record.otherMarriage = links.otherMarriageLinks[k];
  record.sibling = links.siblingLinks[k];
  record.spouse = links.spouseLinks[k];
  record.firstChild = links.firstChildLinks[k];
  record.father = links.fatherLinks[k];
  record.duplicateLink = records.duplicateLinks[k];
  return record;
}

}  // namespace

// Each table gets length + 1 entries, so that record numbers, which start at 1, index it directly.
// The link tables are held by reference and must outlive this object.
HeldRecords::HeldRecords(const OldPersons& persons, LinkTables& linkTables)
    : old(persons),
      links(linkTables),
      duplicateLinks(static_cast<size_t>(linkTables.length()) + 1, 0, linkTables.memory()),
      copiedFrom(static_cast<size_t>(linkTables.length()) + 1, 0, linkTables.memory()) {}

NewPersonRecord heldRecord(const HeldRecords& records, int16_t number) {
  const int16_t copied = records.copiedFrom[static_cast<size_t>(number)];
  return withHeldLinks(convertedRecord(records.old, copied), records, number);
}

NewPersonRecord heldPersonFields(const HeldRecords& records, int16_t number) {
  return convertedPersonFields(records.old, records.copiedFrom[static_cast<size_t>(number)]);
}

NewPersonRecord heldLinkedPerson(const HeldRecords& records, int16_t number) {
  return withHeldLinks(heldPersonFields(records, number), records, number);
}

void storeHeldLinks(HeldRecords& records, int16_t number, const NewPersonRecord& record) {
  storeLinks(records.links, number, record);
  records.duplicateLinks[static_cast<size_t>(number)] = record.duplicateLink;
}

int16_t appendCopy(HeldRecords& records, int16_t of) {
  const auto n = static_cast<int16_t>(records.count + 1);
  // Taking the source's own origin keeps a copy of a copy tied to a converted record: if 1301
  // copies 5 and 1302 copies 1301, both get 5.
  records.copiedFrom[static_cast<size_t>(n)] = records.copiedFrom[static_cast<size_t>(of)];
  storeHeldLinks(records, n, NewPersonRecord{});
  records.count = n;
  return n;
}

void writeHeldRecords(const HeldRecords& records, std::span<const int16_t> rankOf, File& file) {
  constexpr size_t kLength = new_layout::kRecordLength;
  std::vector<uint8_t> stretch(kRecordsPerStretch * kLength);
  const LinkTables& links = records.links;
  // The counter is an int because it runs past the last record: with 32764 records it ends at
  // 33001, more than an int16_t holds.
  for (int first = 1; first <= records.count; first += kRecordsPerStretch) {
    // 1300 records go out as 1 to 600, 601 to 1200 and 1201 to 1300, the last stretch being 10900
    // bytes.
    const int last = std::min<int>(records.count, first + kRecordsPerStretch - 1);
    const size_t bytes = static_cast<size_t>(last - first + 1) * kLength;
    // The buffer is reused, so the previous stretch is cleared before new records are encoded over
    // it.
    std::fill_n(stretch.begin(), bytes, uint8_t{0});
    for (int r = first; r <= last; ++r) {
      const auto k = static_cast<size_t>(r);
      const std::span<uint8_t> out(stretch.data() + static_cast<size_t>(r - first) * kLength,
                                   kLength);
      // The record's own and couple fields straight from the old bytes, as heldRecord() makes
      // them, then its links, rank and duplicate link.
      encodeConvertedFields(records.old, records.copiedFrom[k], out);
      encodeInt16(out, new_layout::kFather, links.fatherLinks[k]);
      encodeInt16(out, new_layout::kSpouse, links.spouseLinks[k]);
      encodeInt16(out, new_layout::kFirstMarriage, links.firstMarriageLinks[k]);
      encodeInt16(out, new_layout::kOtherMarriage, links.otherMarriageLinks[k]);
      encodeInt16(out, new_layout::kSibling, links.siblingLinks[k]);
      encodeInt16(out, new_layout::kFirstChild, links.firstChildLinks[k]);
      // Ranks are looked up by record number, so a non-empty rankOf needs count + 1 entries; entry
      // 0 is not read.
      encodeInt16(out, new_layout::kIndexRank, rankOf.empty() ? int16_t{0} : rankOf[k]);
      encodeInt16(out, new_layout::kDuplicateLink, records.duplicateLinks[k]);
    }
    file.writeOut(static_cast<int64_t>(first - 1) * static_cast<int64_t>(kLength),
                  std::span(stretch.data(), bytes));
  }
}

}  // namespace kjconv
