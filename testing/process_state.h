// What a child process is doing, for tests that wait until a child started from them waits
// itself. Linux tells it in /proc; elsewhere it cannot be told.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kjconv {

// Whether the process sleeps in a system call; true where the system cannot tell, so that a
// test then goes by what the child has shown.
inline bool sleepsInSystemCall([[maybe_unused]] pid_t pid) {
#ifdef __linux__
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
#else
  return true;
#endif
}

}  // namespace kjconv
