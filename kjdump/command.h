// The command line of kjdump: which file to show or check, and the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "console/files/files.h"

namespace kjconv {

inline constexpr int kDumpSound = 0;     // shown or checked, and nothing is wrong with the file
inline constexpr int kDumpProblems = 1;  // the file is damaged, or the check found problems
inline constexpr int kDumpUsage = 2;     // wrong arguments, or no file that can be read

extern const char* const kDumpUsageText;

// Runs kjdump with its arguments (without the program name): the dump or the check goes to
// `out`, messages about the arguments and the file's problems to `err`. Returns the exit
// status. A PlatformError from reading the files passes through.
int runKjdump(const std::vector<std::string>& arguments, FileSystem& fileSystem, std::ostream& out,
              std::ostream& err);

}  // namespace kjconv
