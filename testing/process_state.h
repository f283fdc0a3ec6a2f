// What a child process is doing, as /proc tells it, for tests that wait until a child started
// from them waits itself.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kjconv {

// The state of a process: 'S' while it sleeps in a system call, 'R' while it runs.
inline char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

}  // namespace kjconv
