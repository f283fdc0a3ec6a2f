// What the user should know before answering the confirmation, found without writing
// anything: a name text file that is missing or empty, an old person file that does not look
// like a database of KJ or is cut short, an earlier result that the new one will replace and the
// names it will be kept under, and a folder that cannot take the result and its log.
#pragma once

#include <string>
#include <vector>

#include "kjconv/run_state.h"
#include "olddb/old_person_file.h"

namespace kjconv {

// The notes on the database of `run`, opened and counted, whose header is `header`, and on the
// folder of its new person file: one line each, for standard error and the top of the log.
std::vector<std::string> notesBeforeConfirmation(RunState& run, const OldHeader& header);

}  // namespace kjconv
