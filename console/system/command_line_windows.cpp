// The command line on Windows: read as UTF-16, split as the C runtime splits it, each argument
// in the OEM code page. main's own arguments, in the ANSI code page, are not used.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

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

}  // namespace kjconv
