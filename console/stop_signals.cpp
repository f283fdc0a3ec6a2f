#include "console/stop_signals.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace kjconv {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void noteSignal(int signal) {
  receivedSignal = signal;
}

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a system call that waits (a read of the console, a write to a full pipe)
  // returns, and the run notices the signal at once.
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaction(signal, &action, nullptr);
  }
}

bool stopSignalReceived() {
  return receivedSignal != 0;
}

void stopIfSignalled() {
  if (const int signal = receivedSignal; signal != 0) {
    throw StopSignalReceived{signal};
  }
}

std::string stopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
  }
  return "signal " + std::to_string(signal);
}

}  // namespace kjconv
