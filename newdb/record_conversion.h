// Turns every old person record into one new record, in record order: pointers renumbered
// (old record r becomes new record r - 16) and cleared where they cannot be right, deleted
// persons replaced by blank records, and the data of each marriage gathered from both spouses'
// old records. Every repair is reported by one line when it is made.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/files.h"
#include "newdb/link_tables.h"
#include "olddb/old_person_file.h"

namespace kjconv {

// An old record pointer from 17 to lastRecord becomes pointer - 16; any other value becomes 0,
// and a value other than 0 is reported as corrected.
int16_t renumberPointer(int16_t pointer, int16_t lastRecord, Console& console);

// Writes new records 1 to lastRecord - 16 for old records 17 to lastRecord, enters their links
// in the tables and returns the number of records written.
int16_t convertAllRecords(const OldPersons& old, File& newPersonFile, LinkTables& links,
                          Console& console);

}  // namespace kjconv
