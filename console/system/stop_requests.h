// Requests by a user or the system that the run stop (on POSIX systems the signals SIGINT,
// SIGTERM, SIGHUP and SIGQUIT). Once they are caught, one that arrives is only noted; the run
// notices it at its next check (between records, between passes, or in a system call it
// interrupted) and ends there, so that what it wrote can be put aside first.
#pragma once

#include <string>

namespace kjconv {

// Thrown where the run notices a stop request; only main catches it. The reason is told by its
// name ("SIGINT") and ends the program with its exit status (130).
struct StopRequest {
  std::string name;
  int status = 0;
};

// Installs the handlers. The note they leave is the program's one piece of global state: a
// handler of the system's requests can reach nothing else.
void catchStopRequests();

// Makes a write to a closed pipe, or beyond the largest file the system allows the process,
// fail as an error of that write, instead of ending the process.
void failWritesInsteadOfEnding();

// Whether a stop request has arrived.
bool stopRequested();

// Throws the StopRequest that has arrived, if one has.
void stopIfRequested();

}  // namespace kjconv
