// The structure check of a converted person file: the properties every file written by a
// complete conversion has, whatever the old database held.
#pragma once

#include <ostream>

#include "console/files.h"

namespace kjconv {

// Checks that the file is a whole number of records, that every record pointer and duplicate
// link names a record of the file, that spouses name each other, that the index ranks are
// 1 to the record count each exactly once, and that every duplicated person and its duplicate
// name each other. Writes each problem on its own line, then a closing line, and returns the
// number of problems.
int checkNewPersonFile(File& personFile, std::ostream& out);

}  // namespace kjconv
