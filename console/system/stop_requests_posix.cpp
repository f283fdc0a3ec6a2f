// Stop requests on POSIX systems: the stop signals, noted by a handler.
#include "console/system/stop_requests_posix.h"

#include <poll.h>
#include <signal.h>

#include <csignal>

namespace kjconv {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void noteSignal(int signal) {
  receivedSignal = signal;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void catchStopRequests() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a system call that waits (a read of the console, a write to a full pipe)
  // returns, and the run notices the signal at once.
  action.sa_flags = 0;
  for (const int signal : kStopSignals) {
    sigaction(signal, &action, nullptr);
  }
}

void failWritesInsteadOfEnding() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool stopRequested() {
  return receivedSignal != 0;
}

void stopIfRequested() {
  if (const int signal = receivedSignal; signal != 0) {
    throw stopRequestFor(signal);
  }
}

bool waitUntilReady(int fd, bool forWriting) {
  // The stop signals are held back from the check on; ppoll lets them through only while it
  // waits, so that one that came after the check is delivered there and ends the wait.
  sigset_t stops;
  sigset_t before;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) {
    sigaddset(&stops, signal);
  }
  sigprocmask(SIG_BLOCK, &stops, &before);
  if (receivedSignal == 0) {
    pollfd ready{fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    // Any other error than a signal is left to the read or write that follows to report.
    ::ppoll(&ready, 1, nullptr, &before);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return receivedSignal == 0;
}

StopRequest stopRequestFor(int signal) {
  const int status = 128 + signal;
  switch (signal) {
    case SIGINT:
      return {"SIGINT", status};
    case SIGTERM:
      return {"SIGTERM", status};
    case SIGHUP:
      return {"SIGHUP", status};
    case SIGQUIT:
      return {"SIGQUIT", status};
  }
  return {"signal " + std::to_string(signal), status};
}

}  // namespace kjconv
