// The OEM code page and the system's error words on Windows.
#include "console/system/code_page_windows.h"

#include <windows.h>

#include <string>

namespace kjconv {

std::wstring wideFromOem(std::string_view bytes) {
  // MultiByteToWideChar treats a length of 0 as an error, so an empty text is answered here.
  if (bytes.empty()) {
    return {};
  }
  const int size = static_cast<int>(bytes.size());
  // Without a buffer the call only counts the UTF-16 units. As the size is given, no terminating
  // null is needed or counted. A failure counts 0 and gives an empty text.
  const int length = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
  std::wstring text(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, text.data(), length);
  return text;
}

std::string oemFromWide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // Counted first, not taken from text.size(): in a double-byte code page one UTF-16 unit can
  // become two bytes.
  const int length =
      ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_OEMCP, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::string errorText(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "The file is in use by another program";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_TOO_LARGE:
      return "File too large";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return "Bad file name";
    case ERROR_INVALID_HANDLE:
      return "Bad file descriptor";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "Broken pipe";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Out of memory";
  }
  // FormatMessageA allocates the text itself and stores its address here, hence the cast of
  // &words. The flag to ignore inserts leaves placeholders such as %1 as they are, since no
  // arguments are passed for them.
  char* words = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&words), 0,
      nullptr);
  // Copied before LocalFree gives the buffer back; when the call fails, words is still null, which
  // LocalFree accepts.
  std::string text = length > 0 ? std::string(words, length) : "";
  ::LocalFree(words);
  // The system's sentence without its full stop and line end, as the message goes on after it.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    // In English, code 87 comes as "The parameter is incorrect." with a line end and leaves here
    // as "The parameter is incorrect".
    text.pop_back();
  }
  // A code the system has no words for is still reported, by its number.
  return text.empty() ? "Windows error " + std::to_string(code) : text;
}

}  // namespace kjconv
