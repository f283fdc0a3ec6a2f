// Stop requests on Windows: the console's control events (Ctrl-C, Ctrl-Break, the console closed,
// logoff, shutdown), noted by a handler that runs on a thread of its own. The handler also
// cancels the system call the program's thread waits in (a question's read, a write to a full
// pipe), so that the run notices the request at once; it cancels again until the run has taken
// the request up, so that one that comes between a check and the call it guards is not lost.
#include "console/system/stop_requests_windows.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace kjconv {

namespace {

// The event noted, -1 while none is; and whether the run has thrown its request.
std::atomic<long> receivedEvent{-1};
std::atomic<bool> takenUp{false};
HANDLE programThread = nullptr;

// How long the handler goes on cancelling the program's waits, at most.
constexpr DWORD kCancelMilliseconds = 5000;
constexpr DWORD kCancelInterval = 10;

BOOL WINAPI noteEvent(DWORD event) {
  long none = -1;
  receivedEvent.compare_exchange_strong(none, static_cast<long>(event));
  for (DWORD waited = 0; !takenUp && waited < kCancelMilliseconds; waited += kCancelInterval) {
    ::CancelSynchronousIo(programThread);
    ::Sleep(kCancelInterval);
  }
  // A wait the system could not cancel (Wine cannot cancel a write to a full pipe) would keep
  // the run from ever noticing the request: it ends as a killed run does, with the request's
  // status, and the next run removes the temporary files it leaves.
  if (!takenUp) {
    ::ExitProcess(static_cast<UINT>(stopRequestFor(event).status));
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    return TRUE;
  }
  // After the other events the system ends the process as soon as the handler returns: it waits
  // here while the run puts its files aside and ends, within the time the system gives it.
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catchStopRequests() {
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                    &programThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  // Ctrl-C may come ignored from the program that started this one; a user's Ctrl-C must stop
  // the run all the same, as a caught SIGINT does on POSIX systems.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(noteEvent, TRUE);
}

void failWritesInsteadOfEnding() {
  // Windows ends no process for a write to a closed pipe or a full disk: the write fails.
}

bool stopRequested() {
  return receivedEvent >= 0;
}

void stopIfRequested() {
  if (const long event = receivedEvent; event >= 0) {
    takenUp = true;
    throw stopRequestFor(static_cast<unsigned long>(event));
  }
}

bool lastCallCancelled() {
  return ::GetLastError() == ERROR_OPERATION_ABORTED;
}

StopRequest stopRequestFor(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
      return {"Ctrl-C", 130};
    case CTRL_BREAK_EVENT:
      return {"Ctrl-Break", 149};
    case CTRL_CLOSE_EVENT:
      return {"console closed", 129};
    case CTRL_LOGOFF_EVENT:
      return {"logoff", 143};
    case CTRL_SHUTDOWN_EVENT:
      return {"shutdown", 143};
  }
  return {"console event " + std::to_string(event), 128 + 64 + static_cast<int>(event)};
}

}  // namespace kjconv
