// How kjdump writes what it shows (the text helpers it shares with the verification), and
// persons by their names read from the name text file.
#pragma once

#include <cstdint>
#include <string>

#include "kjdump/verify/text_format.h"
#include "olddb/name_text_file.h"

namespace kjconv {

// A person as the lists and notes name it, from its name items: the given names, a blank and
// the surname, or either alone when the other is empty; "(no name)" when both are.
std::string personName(const NameTextFile& names, int16_t givenNamesRef, int16_t surnameRef);

}  // namespace kjconv
