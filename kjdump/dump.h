// What kjdump shows of the three files of a database: a header, then every record or block in
// lines at most 80 columns wide, each beginning with the number of its record or block so that
// one record, or one field across all records, can be picked out with grep. A record shows one
// field a line, in the order of its layout: offset, name, value and what the value means.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/files/files.h"
#include "newdb/new_person_record.h"
#include "olddb/name_text_file.h"

namespace kjconv {

// A new person file is a complete result (NAME.kjq, or an earlier one kept as NAME.kjq.bak,
// NAME.kjq.bak2, ...), or the records of a run that stopped before it stored the ranks
// (NAME.kjq.partial), whose ranks are all still 0.
enum class NewFile { Complete, Partial };

// Each dump reads its file as the converter does and writes the dump to `out`. The person file
// dumps return the file's problems, which they also show in their header: a record count that
// the converter refuses, and for the new file a length that is not a whole number of records.
// They return nothing for a sound file. `nameFile` is the name text file that resolves the name
// items, or null when there is none beside the person file.
std::vector<std::string> dumpOldPersonFile(File& personFile, File* nameFile, std::ostream& out);
std::vector<std::string> dumpNewPersonFile(File& personFile, File* nameFile, NewFile kind,
                                           std::ostream& out);

// kjdump --order: the persons of a new person file in the order of their ranks, one a line:
// rank, record, name (surname first, as the order takes it) and year key. Returns the
// problems of dumpNewPersonFile, and ranks that are not 1 to the record count each once; the
// records are listed by the ranks they hold all the same. A partial file, which holds no ranks,
// is listed in the order of its records.
std::vector<std::string> dumpOrder(File& personFile, File* nameFile, NewFile kind,
                                   std::ostream& out);

// A name text file has no problems of its own: a last block cut short just ends its items.
void dumpNameTextFile(File& nameFile, std::ostream& out);

// The header of the dumps of a new person file, and the empty line after it: its name, length,
// name text file, whether it holds ranks, and its problems, which it returns.
std::vector<std::string> writeNewFileHeader(File& personFile, File* nameFile, NewFile kind,
                                            std::ostream& out);

// Records 1 to count of the new person file at their numbers; entry 0 is blank.
std::vector<NewPersonRecord> readNewRecords(File& personFile, int count);

// The name text file read whole, or nothing when there is none.
std::optional<NameTextFile> loadNames(File* nameFile);

}  // namespace kjconv
