// Converted person files for tests that read them: one converted in memory from an old
// database by a whole conversion run, or one put together from records by hand.
#pragma once

#include <vector>

#include "newdb/new_person_record.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"

namespace kjconv {

// Runs a whole conversion of the database (the user typing its name and "Y") and returns the
// new person file; throws when the run does not complete.
MemoryFileSystem::Bytes convertDatabase(const OldDatabase& database);

// The bytes of a new person file holding the records in order, as records 1, 2, ...
MemoryFileSystem::Bytes newPersonFile(const std::vector<NewPersonRecord>& records);

}  // namespace kjconv
