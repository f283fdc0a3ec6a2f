#include "olddb/old_person_file.h"

#include <cmath>
#include <string>

#include "console/number_format.h"

namespace kjconv {

using namespace old_layout;

OldPersonRecord decodeOldPersonRecord(std::span<const uint8_t> bytes) {
  return decodeFields<OldPersonRecord, kPersonFields>(bytes);
}

OldRecordBytes encodeOldPersonRecord(const OldPersonRecord& record) {
  return encodeFields<kRecordLength, kPersonFields>(record);
}

OldHeader decodeOldHeader(std::span<const uint8_t> bytes) {
  return decodeFields<OldHeader, kHeaderFields>(bytes);
}

OldPersonRecord readOldRecord(File& file, int number) {
  const std::span<const uint8_t> held = file.heldBytes();
  const size_t offset = static_cast<size_t>(number - 1) * kRecordLength;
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

int16_t nextDeletedLink(const OldPersonRecord& record, int16_t effectiveVersion) {
  if (effectiveVersion < 120) {
    return record.coupleWordB;
  }
  if (effectiveVersion == 120) {
    return record.deletedNextV120;
  }
  return record.thirdNameRef;
}

DeletedChain walkDeletedChain(File& file, const OldHeader& header, int16_t effectiveVersion,
                              int16_t lastRecord, std::vector<int16_t>& deletedMark,
                              Console& console) {
  DeletedChain chain;
  if (header.deletedHead == 0) {
    console.printLine("No deleted records marked in file structure");
    console.endLine();
    return chain;
  }
  int16_t n = header.deletedHead;
  int linkedFrom = 0;  // the record whose link named n; 0 for the header
  while (n != 0) {
    if (n < kFirstPersonRecord || n > lastRecord || deletedMark[n] == -1) {
      console.printLine("Invalid deleted record pointer; data area corrupted");
      chain.broken = true;
      // In range, the link can only have been refused for naming a record on the chain.
      const bool inRange = n >= kFirstPersonRecord && n <= lastRecord;
      console.detail(
          "the link " + std::to_string(n) + " in " +
          (linkedFrom == 0 ? "the header" : "deleted record " + std::to_string(linkedFrom)) +
          (inRange ? " names a record already on the chain"
                   : " lies outside the person records 17 to " + std::to_string(lastRecord)) +
          "; the chain ends there, and every record not on it is converted as a "
          "person");
      console.endLine();
      return chain;
    }
    console.print("Deleted record found at record #");
    console.print(freeFormat(n));
    console.endLine();
    deletedMark[n] = -1;
    ++chain.records;
    const OldPersonRecord record = readOldRecord(file, n);
    const struct {
      int16_t word;
      const char* field;
      const char* line;
    } checks[] = {
        {record.father, "father", "Invalid father pointer; data area corrupted"},
        {record.otherMarriage, "otherMarriage",
         "Invalid other marriage pointer; data area corrupted"},
        {record.sibling, "sibling", "Invalid sibling pointer; data area corrupted"},
        {record.spouse, "spouse", "Invalid spouse pointer; data area corrupted"},
        {record.firstMarriage, "firstMarriage", "Invalid record pointer; data area corrupted"},
    };
    for (const auto& check : checks) {
      if (check.word != 0) {
        console.printLine(check.line);
        ++chain.pointersInDeletedRecords;
        console.detail("deleted old record " + std::to_string(n) + " holds " + check.field + " " +
                       std::to_string(check.word) +
                       " where a deleted record holds 0; it becomes a blank record all the same");
      }
    }
    console.endLine();
    linkedFrom = n;
    n = nextDeletedLink(record, effectiveVersion);
  }
  return chain;
}

}  // namespace kjconv
