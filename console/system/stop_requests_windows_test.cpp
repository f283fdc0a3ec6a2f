#include "console/system/stop_requests_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace kjconv {
namespace {

// Each console event stops the run with its own name and the status its POSIX signal gives.
TEST(StopRequestsWindowsTest, EachConsoleEventHasItsNameAndStatus) {
  const struct Case {
    DWORD event;
    const char* name;
    int status;
  } cases[] = {
      {CTRL_C_EVENT, "Ctrl-C", 130},
      {CTRL_BREAK_EVENT, "Ctrl-Break", 149},
      {CTRL_CLOSE_EVENT, "console closed", 129},
      {CTRL_LOGOFF_EVENT, "logoff", 143},
      {CTRL_SHUTDOWN_EVENT, "shutdown", 143},
      {3, "console event 3", 195},
  };
  for (const Case& c : cases) {
    const StopRequest request = stopRequestFor(c.event);
    EXPECT_EQ(request.name, c.name);
    EXPECT_EQ(request.status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace kjconv
