/*
 * Turns values and name texts into strings fit to show: the escaping formats unprintable bytes
 * with the printf helper, and quoted texts and person names build on the escaping.
 */
#include "kjdump/verify/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace kjconv {

std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf call only measures, but it uses up its argument list, so the second needs
  // a copy made beforehand.
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // One byte more for the terminating NUL that vsnprintf writes; the resize drops it.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<size_t>(size));
  return text;
}

std::string printableText(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and pass the wrong range test.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      shown.push_back('\\');
      shown.push_back(c);
    } else if (byte < 0x20 || byte > 0x7E) {
      shown += formatted("\\x%02X", byte);
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

std::string quotedText(const std::string& text) {
  std::string quoted(1, '"');
  quoted += printableText(text);
  quoted.push_back('"');
  return quoted;
}

std::string personName(const std::string& givenNames, const std::string& surname) {
  if (givenNames.empty() && surname.empty()) {
    return "(no name)";
  }
  const std::string name = givenNames.empty() ? surname
                           : surname.empty()  ? givenNames
                                              : givenNames + " " + surname;
  return printableText(name);
}

}  // namespace kjconv
