// The command line on Windows: read as UTF-16, split as the C runtime splits it, each argument
// in the OEM code page. main's own arguments, in the ANSI code page, are not used. A name is
// written for cmd, in double quotes where it needs them.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string_view>

#include "console/system/code_page_windows.h"
#include "console/system/command_line.h"

namespace kjconv {

std::vector<std::string> commandLineArguments(int, char**) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> bytes;
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    bytes.push_back(oemFromWide(arguments[i]));
  }
  ::LocalFree(arguments);
  return bytes;
}

// cmd takes a blank for the end of an argument and & | < > ^ ( ) % ! for its own; inside double
// quotes they are part of the name. A file name holds no double quote, and the name of a
// database ends in no backslash, which would take the closing quote into the name.
std::string commandLineWord(const std::string& name) {
  if (!name.empty() &&
      name.find_first_of(std::string_view(" \t&|<>^()%!\"")) == std::string::npos) {
    return name;
  }
  return '"' + name + '"';
}

}  // namespace kjconv
