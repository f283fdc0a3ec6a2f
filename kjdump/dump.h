// What kjdump shows of the three files of a database: a header, then every record or block in
// lines at most 80 columns wide, each beginning with the number of its record or block so that
// one record, or one field across all records, can be picked out with grep. A record shows one
// field a line, in the order of its layout: offset, name, value and what the value means.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "console/files.h"

namespace kjconv {

// Each dump reads its file as the converter does and writes the dump to `out`. The person file
// dumps return the file's problems, which they also show in their header: a record count that
// the converter refuses, and for the new file a length that is not a whole number of records.
// They return nothing for a sound file. `nameFile` is the name text file that resolves the name
// items, or null when there is none beside the person file.
std::vector<std::string> dumpOldPersonFile(File& personFile, File* nameFile, std::ostream& out);
std::vector<std::string> dumpNewPersonFile(File& personFile, File* nameFile, std::ostream& out);

// kjdump --order: the persons of a new person file in the order of their ranks, one a line:
// rank, record, name (surname first, as the order takes it) and year key. Returns the
// problems of dumpNewPersonFile, and ranks that are not 1 to the record count each once; the
// records are listed by the ranks they hold all the same.
std::vector<std::string> dumpOrder(File& personFile, File* nameFile, std::ostream& out);

// A name text file has no problems of its own: a last block cut short just ends its items.
void dumpNameTextFile(File& nameFile, std::ostream& out);

}  // namespace kjconv
