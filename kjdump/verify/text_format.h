// How kjdump writes what it shows: texts of the name text file with every byte outside
// printable ASCII as \xNN, so that control bytes in a name show and cannot change the screen,
// and persons by their names.
#pragma once

#include <string>

namespace kjconv {

// printf into a string. MinGW's compiler checks "printf" formats against the Windows C library,
// which lacks %zu; the build uses MinGW's own printf, which has it.
#ifdef __MINGW32__
std::string formatted(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// The text with a backslash and a double quote escaped and every byte outside 0x20 to 0x7E
// written as \xNN.
std::string printableText(const std::string& text);

// The printable text in double quotes.
std::string quotedText(const std::string& text);

// A person as the lists and notes name it, from the texts of its given names and surname: the
// given names, a blank and the surname, or either alone when the other is empty; "(no name)"
// when both are.
std::string personName(const std::string& givenNames, const std::string& surname);

}  // namespace kjconv
