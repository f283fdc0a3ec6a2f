// What kjdump shows of the three files of a database: every record or block in a table of
// lines at most 80 columns wide, each line beginning with the number of its record or block so
// that one record, or one field across all records, can be picked out with grep.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "console/files.h"

namespace kjconv {

// Each dump reads its file as the converter does and writes the dump to `out`. It returns the
// file's problems (a length that is not a whole number of records or blocks, a record count
// that the converter refuses), which the dump also shows in its header; empty for a sound
// file. `nameFile` is the name text file that resolves the name items, or null when there is
// none beside the person file.
std::vector<std::string> dumpOldPersonFile(File& personFile, File* nameFile, std::ostream& out);
std::vector<std::string> dumpNameTextFile(File& nameFile, std::ostream& out);
std::vector<std::string> dumpNewPersonFile(File& personFile, File* nameFile, std::ostream& out);

// A text in double quotes, with a double quote and a backslash escaped and every byte outside
// the printable ASCII range written as \xNN, so that control bytes in a name show.
std::string quotedText(const std::string& text);

}  // namespace kjconv
