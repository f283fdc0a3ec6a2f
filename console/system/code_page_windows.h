// Texts on Windows stay bytes of the console's OEM code page inside the program, as the old
// product kept them; the system's calls take and give UTF-16. These convert at those calls.
#pragma once

#include <string>
#include <string_view>

namespace kjconv {

// The UTF-16 text of bytes in the OEM code page.
std::wstring wideFromOem(std::string_view bytes);
// The OEM bytes of a UTF-16 text; a character the code page lacks becomes "?".
std::string oemFromWide(std::wstring_view text);

// The system's words for the error `code` (a GetLastError value): for the errors a run meets,
// the words the POSIX build uses ("No such file or directory", "Permission denied"), so that
// messages read the same on both systems; others as Windows words them.
std::string errorText(unsigned long code);

}  // namespace kjconv
