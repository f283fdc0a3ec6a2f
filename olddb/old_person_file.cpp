#include "olddb/old_person_file.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/coding.h"
#include "console/number_format.h"

namespace kjconv {

using namespace old_layout;

OldPersonRecord decodeOldPersonRecord(std::span<const uint8_t> b) {
  OldPersonRecord r;
  r.surnameRef = decodeInt16(b, kSurnameRef);
  r.givenNamesRef = decodeInt16(b, kGivenNamesRef);
  r.thirdNameRef = decodeInt16(b, kThirdNameRef);
  r.splitNameRef = decodeInt16(b, kSplitNameRef);
  r.event1Date = decodeUint24(b, kEvent1Date);
  r.event2Date = decodeUint24(b, kEvent2Date);
  r.event1Ref = decodeInt16(b, kEvent1Ref);
  r.event2Ref = decodeInt16(b, kEvent2Ref);
  r.event3Date = decodeUint24(b, kEvent3Date);
  r.event3Ref = decodeInt16(b, kEvent3Ref);
  r.event4Date = decodeUint24(b, kEvent4Date);
  r.event4Ref = decodeInt16(b, kEvent4Ref);
  r.father = decodeInt16(b, kFather);
  std::copy_n(b.begin() + kAuxCode, r.auxCode.size(), r.auxCode.begin());
  std::copy_n(b.begin() + kAuxValue1, r.auxValue1.size(), r.auxValue1.begin());
  std::copy_n(b.begin() + kAuxValue2, r.auxValue2.size(), r.auxValue2.begin());
  r.deletedNextV120 = decodeInt16(b, kDeletedNextV120);
  r.coupleWordA = decodeInt16(b, kCoupleWordA);
  r.coupleDate = decodeUint24(b, kCoupleDate);
  r.coupleByte = b[kCoupleByte];
  r.spouse = decodeInt16(b, kSpouse);
  r.flags = b[kFlags];
  r.firstMarriage = decodeInt16(b, kFirstMarriage);
  r.otherMarriage = decodeInt16(b, kOtherMarriage);
  r.sibling = decodeInt16(b, kSibling);
  r.coupleWordB = decodeInt16(b, kCoupleWordB);
  return r;
}

OldRecordBytes encodeOldPersonRecord(const OldPersonRecord& r) {
  OldRecordBytes bytes{};
  std::span<uint8_t> b(bytes);
  encodeInt16(b, kSurnameRef, r.surnameRef);
  encodeInt16(b, kGivenNamesRef, r.givenNamesRef);
  encodeInt16(b, kThirdNameRef, r.thirdNameRef);
  encodeInt16(b, kSplitNameRef, r.splitNameRef);
  encodeUint24(b, kEvent1Date, r.event1Date);
  encodeUint24(b, kEvent2Date, r.event2Date);
  encodeInt16(b, kEvent1Ref, r.event1Ref);
  encodeInt16(b, kEvent2Ref, r.event2Ref);
  encodeUint24(b, kEvent3Date, r.event3Date);
  encodeInt16(b, kEvent3Ref, r.event3Ref);
  encodeUint24(b, kEvent4Date, r.event4Date);
  encodeInt16(b, kEvent4Ref, r.event4Ref);
  encodeInt16(b, kFather, r.father);
  std::copy(r.auxCode.begin(), r.auxCode.end(), b.begin() + kAuxCode);
  std::copy(r.auxValue1.begin(), r.auxValue1.end(), b.begin() + kAuxValue1);
  std::copy(r.auxValue2.begin(), r.auxValue2.end(), b.begin() + kAuxValue2);
  encodeInt16(b, kDeletedNextV120, r.deletedNextV120);
  encodeInt16(b, kCoupleWordA, r.coupleWordA);
  encodeUint24(b, kCoupleDate, r.coupleDate);
  b[kCoupleByte] = r.coupleByte;
  encodeInt16(b, kSpouse, r.spouse);
  b[kFlags] = r.flags;
  encodeInt16(b, kFirstMarriage, r.firstMarriage);
  encodeInt16(b, kOtherMarriage, r.otherMarriage);
  encodeInt16(b, kSibling, r.sibling);
  encodeInt16(b, kCoupleWordB, r.coupleWordB);
  return bytes;
}

OldHeader decodeOldHeader(std::span<const uint8_t> bytes) {
  return OldHeader{decodeInt16(bytes, kFormatVersion), decodeInt16(bytes, kDeletedHead)};
}

OldPersonRecord readOldRecord(File& file, int number) {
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
  console.print(formatMasked("#.##", header.formatVersion / 100.0));
  console.endLine();
  return header.formatVersion;
}

namespace {

int16_t nextDeletedLink(const OldPersonRecord& record, int16_t effectiveVersion) {
  if (effectiveVersion < 120) {
    return record.coupleWordB;
  }
  if (effectiveVersion == 120) {
    return record.deletedNextV120;
  }
  return record.thirdNameRef;
}

}  // namespace

void walkDeletedChain(File& file, const OldHeader& header, int16_t effectiveVersion,
                      int16_t lastRecord, std::vector<int16_t>& deletedMark, Console& console) {
  if (header.deletedHead == 0) {
    console.printLine("No deleted records marked in file structure");
    console.endLine();
    return;
  }
  int16_t n = header.deletedHead;
  while (n != 0) {
    if (n < kFirstPersonRecord || n > lastRecord || deletedMark[n] == -1) {
      console.printLine("Invalid deleted record pointer; data area corrupted");
      console.endLine();
      return;
    }
    console.print("Deleted record found at record #");
    console.print(freeFormat(n));
    console.endLine();
    deletedMark[n] = -1;
    const OldPersonRecord record = readOldRecord(file, n);
    const std::pair<int16_t, const char*> checks[] = {
        {record.father, "Invalid father pointer; data area corrupted"},
        {record.otherMarriage, "Invalid other marriage pointer; data area corrupted"},
        {record.sibling, "Invalid sibling pointer; data area corrupted"},
        {record.spouse, "Invalid spouse pointer; data area corrupted"},
        {record.firstMarriage, "Invalid record pointer; data area corrupted"},
    };
    for (const auto& [word, line] : checks) {
      if (word != 0) {
        console.printLine(line);
      }
    }
    console.endLine();
    n = nextDeletedLink(record, effectiveVersion);
  }
}

}  // namespace kjconv
