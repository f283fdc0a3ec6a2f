// The command line on POSIX systems: the bytes of argv as they are.
#include "console/system/command_line.h"

namespace kjconv {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace kjconv
