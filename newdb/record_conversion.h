// Turns every old person record into one new record, in record order: pointers renumbered
// (old record r becomes new record r - 16) and cleared where they cannot be right, deleted
// persons replaced by blank records, and the data of each marriage gathered from both spouses'
// old records. Every repair is reported when it is made.
#pragma once

#include <cstdint>

#include "console/files/files.h"
#include "console/screen/console.h"
#include "newdb/held_records.h"
#include "newdb/link_tables.h"
#include "olddb/name_text_file.h"
#include "olddb/old_person_file.h"
#include "repairs/repair_event.h"

namespace kjconv {

// An old record pointer from 17 to lastRecord becomes pointer - 16; any other value becomes 0:
// a value other than 0 then cannot be right, and the conversion reports it as a repair.
inline int16_t renumberPointer(int16_t pointer, int16_t lastRecord) {
  if (pointer >= old_layout::kFirstPersonRecord && pointer <= lastRecord) {
    return static_cast<int16_t>(pointer - 16);
  }
  return 0;
}

// What the conversion did, for the summary of the conversion log.
struct ConversionCounts {
  int16_t written = 0;  // the new records, blank ones included
};

// Makes new records 1 to lastRecord - 16 of `records` for old records 17 to lastRecord, which
// enters their links in the tables. Each repair, which names the records, the person (from
// `names`), the field and what it became, is printed and handed to `repairs` when that is not
// null.
ConversionCounts convertAllRecords(HeldRecords& records, const NameTextFile& names,
                                   Console& console, RepairSink* repairs = nullptr);

// New record `number` as the conversion makes it from old record number + 16, its repairs not
// reported again.
NewPersonRecord convertedRecord(const OldPersons& old, int16_t number);

// The names, the sex and the first event's date of that record, read where the old file holds
// them; none for a deleted person.
NewPersonRecord convertedPersonFields(const OldPersons& old, int16_t number);

// The bytes of every field of that record but its family links, index rank and duplicate link,
// copied into `out` (109 bytes, zeros where the record has zeros) where the old file holds them.
void encodeConvertedFields(const OldPersons& old, int16_t number, std::span<uint8_t> out);

}  // namespace kjconv
