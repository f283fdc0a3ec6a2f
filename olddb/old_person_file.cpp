/*
 * Reads the old person file: decodes its records through the field lists, counts them, reports the
 * version and follows the chain of deleted records. The version returned by interpretHeader
 * selects the link word in nextDeletedLink, and lastRecord bounds the walk in walkDeletedChain.
 * The walk fetches each record through readOldRecord and leaves its result in deletedMark.
 */
#include "olddb/old_person_file.h"

#include <cmath>
#include <utility>

#include "console/screen/number_format.h"
#include "repairs/repair_kinds.h"

namespace kjconv {

using namespace old_layout;

OldPersonRecord decodeOldPersonRecord(std::span<const uint8_t> bytes) {
  return decodeFields<OldPersonRecord, kPersonFields>(bytes);
}

// Fields not set here stay 0 whatever the file holds. Since thirdNameRef and deletedNextV120 are
// among them, nextDeletedLink on such a record would see the end of the chain for versions from
// 1.20 on.
OldPersonRecord decodeOldPersonLinks(std::span<const uint8_t> bytes) {
  OldPersonRecord record;
  record.surnameRef = decodeInt16(bytes, offsetOf(kPersonFields, &OldPersonRecord::surnameRef));
  record.givenNamesRef =
      decodeInt16(bytes, offsetOf(kPersonFields, &OldPersonRecord::givenNamesRef));
  record.flags = bytes[kFlags];
  record.father = decodeInt16(bytes, offsetOf(kPersonFields, &OldPersonRecord::father));
  record.spouse = decodeInt16(bytes, offsetOf(kPersonFields, &OldPersonRecord::spouse));
  record.firstMarriage =
      decodeInt16(bytes, offsetOf(kPersonFields, &OldPersonRecord::firstMarriage));
  record.otherMarriage =
      decodeInt16(bytes, offsetOf(kPersonFields, &OldPersonRecord::otherMarriage));
  record.sibling = decodeInt16(bytes, offsetOf(kPersonFields, &OldPersonRecord::sibling));
  record.coupleWordB = decodeInt16(bytes, offsetOf(kPersonFields, &OldPersonRecord::coupleWordB));
  return record;
}

// Bytes 0, 1, 45 and 46 belong to no field, so their contents do not survive decoding and
// encoding.
OldRecordBytes encodeOldPersonRecord(const OldPersonRecord& record) {
  return encodeFields<kRecordLength, kPersonFields>(record);
}

OldHeader decodeOldHeader(std::span<const uint8_t> bytes) {
  return decodeFields<OldHeader, kHeaderFields>(bytes);
}

OldPersonRecord readOldRecord(File& file, int number) {
  const std::span<const uint8_t> held = file.heldBytes();
  const size_t offset = static_cast<size_t>(number - 1) * kRecordLength;
  // Record 17 starts at 16 * 64 = 1024 and needs 1088 held bytes. A record the file ends within
  // takes the copying path below, where the bytes it lacks are zeros.
  if (offset + kRecordLength <= held.size()) {
    return decodeOldPersonRecord(held.subspan(offset, kRecordLength));
  }
  OldRecordBytes bytes;
  readRecord(file, number, bytes);
  return decodeOldPersonRecord(bytes);
}

long countPersonRecords(File& file) {
  // The quotient is a multiple of 1/64, so a half is exact; nearbyint rounds it to even.
  long last = static_cast<long>(
      std::nearbyint(static_cast<double>(file.length()) / static_cast<double>(kRecordLength)));
  // Beyond 32768 the file is too large whatever the last record holds.
  if (last >= 1 && last <= kLargestFile + 1) {
    OldRecordBytes bytes;
    readRecord(file, static_cast<int>(last), bytes);
    // A length of 19.5 records rounds to 20, but the flags byte of record 20 lies past the end and
    // reads as 0, so the count falls back to 19.
    if (bytes[kFlags] == 0) {
      --last;
    }
  }
  return last;
}

int16_t interpretHeader(const OldHeader& header, Console& console) {
  if (header.formatVersion < 119) {
    console.printLine("Database supports KJ version 1.17 or earlier");
    return 117;
  }
  console.print("Database supports KJ version ");
  // A stored 120 prints as 1.20; a version of 10.00 or more overflows the mask and prints with a
  // leading %.
  console.print(formatMasked("#.##", header.formatVersion / 100.0));
  console.endLine();
  return header.formatVersion;
}

int16_t nextDeletedLink(const OldPersonRecord& record, int16_t effectiveVersion) {
  if (effectiveVersion < 120) {
    return record.coupleWordB;
  }
  if (effectiveVersion == 120) {
    return record.deletedNextV120;
  }
  return record.thirdNameRef;
}

// deletedMark is also the list of visited records: it must hold no -1 on entry, and since each
// step marks a new record, a circular chain ends too. Marks made before a broken link stay set.
void walkDeletedChain(File& file, const OldHeader& header, int16_t effectiveVersion,
                      int16_t lastRecord, std::vector<int16_t>& deletedMark, Console& console,
                      RepairSink* repairs) {
  if (header.deletedHead == 0) {
    console.printLine("No deleted records marked in file structure");
    console.endLine();
    return;
  }
  int16_t n = header.deletedHead;
  int16_t linkedFrom = 0;  // the record whose link named n; 0 for the header
  while (n != 0) {
    // The range tests must come first, because n is used as an index into deletedMark right after
    // them.
    if (n < kFirstPersonRecord || n > lastRecord || deletedMark[n] == -1) {
      reportRepair(console, repairs,
                   {.kind = RepairKind::DeletedChainBroken,
                    .found = n,
                    .relatedRecord = linkedFrom,
                    .firstPersonRecord = kFirstPersonRecord,
                    .lastPersonRecord = lastRecord});
      console.endLine();
      return;
    }
    console.print("Deleted record found at record #");
    console.print(freeFormat(n));
    console.endLine();
    // Marking before the link is followed catches a record that links to itself.
    deletedMark[n] = -1;
    const OldPersonRecord record = readOldRecord(file, n);
    // The order of this table is the order of the report lines. Any non-zero value is reported,
    // even one that names an existing record.
    const std::pair<RepairField, int16_t> pointers[] = {
        {RepairField::Father, record.father},
        {RepairField::OtherMarriage, record.otherMarriage},
        {RepairField::Sibling, record.sibling},
        {RepairField::Spouse, record.spouse},
        {RepairField::FirstMarriage, record.firstMarriage},
    };
    for (const auto& [field, pointer] : pointers) {
      if (pointer != 0) {
        reportRepair(console, repairs,
                     {.kind = RepairKind::PointerInDeletedRecord,
                      .oldRecord = n,
                      .field = field,
                      .found = pointer});
      }
    }
    console.endLine();
    linkedFrom = n;
    n = nextDeletedLink(record, effectiveVersion);
  }
}

}  // namespace kjconv
