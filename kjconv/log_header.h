// The lines at the top of the conversion log: the program and its version, the date and time
// the conversion started, the full paths of the three files of the database, and what the user
// was told before the confirmation.
#pragma once

#include <string>
#include <vector>

#include "kjconv/run_state.h"

namespace kjconv {

// The header of the log of `run`, whose new person file is `newPersonFile`: the lines above,
// the notes before the confirmation apart from them; ends with an empty line.
std::vector<std::string> logHeader(RunState& run, const std::string& newPersonFile);

}  // namespace kjconv
