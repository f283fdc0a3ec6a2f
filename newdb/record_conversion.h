// Turns every old person record into one new record, in record order: pointers renumbered
// (old record r becomes new record r - 16) and cleared where they cannot be right, deleted
// persons replaced by blank records, and the data of each marriage gathered from both spouses'
// old records. Every repair is reported by one line when it is made.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"
#include "console/files.h"
#include "newdb/link_tables.h"
#include "olddb/name_text_file.h"
#include "olddb/old_person_file.h"

namespace kjconv {

// Prints the line that reports a pointer set to none.
void reportClearedPointer(Console& console);

// An old record pointer from 17 to lastRecord becomes pointer - 16; any other value becomes 0,
// and a value other than 0 is reported as corrected.
inline int16_t renumberPointer(int16_t pointer, int16_t lastRecord, Console& console) {
  if (pointer >= old_layout::kFirstPersonRecord && pointer <= lastRecord) {
    return static_cast<int16_t>(pointer - 16);
  }
  if (pointer != 0) {
    reportClearedPointer(console);
  }
  return 0;
}

// The pointer fields that the conversion renumbers, for counting their repairs.
enum class PointerField { Father, Spouse, FirstMarriage, OtherMarriage, Sibling, FirstChild };
inline constexpr int kPointerFields = 6;

// The name of the new record's field, as the log shows it.
const char* pointerFieldName(PointerField field);

// What the conversion did, for the summary of the conversion log.
struct ConversionCounts {
  int16_t written = 0;  // the new records, blank ones included
  int blankRecords = 0;
  // Pointers outside the person records, set to none, by field.
  std::array<int, kPointerFields> pointersCleared{};
  int spousesMissing = 0;     // a spouse recorded in the flags but no spouse pointer
  int firstMarriagesSet = 0;  // a married person made the first record of its own chain
};

// Writes new records 1 to lastRecord - 16 for old records 17 to lastRecord and enters their
// links in the tables. When the console keeps a transcript, each repair line is followed there
// by lines that name the record, the person (from `names`), the field and what it became.
ConversionCounts convertAllRecords(const OldPersons& old, const NameTextFile& names,
                                   File& newPersonFile, LinkTables& links, Console& console);

}  // namespace kjconv
