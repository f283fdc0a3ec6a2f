// The standard streams on Windows: the standard handles, a console driven by the console API.
// Text goes to the console as bytes, which it shows in its own (OEM) code page, as the old
// product's names were shown; a reply typed at the console is read with the console's own line
// editing and echo, and arrives in that code page too. A stop request cancels a read or write
// that waits.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "console/screen/standard_streams.h"
#include "console/system/code_page_windows.h"
#include "console/system/platform_error.h"
#include "console/system/stop_requests_windows.h"

namespace kjconv {

namespace {

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Console writes go in pieces the console takes at once.
constexpr DWORD kLargestWrite = 1 << 16;

// The byte Ctrl-Z gives, which ends the input when a line begins with it, as the console's
// programs take it.
constexpr char kEndOfInputKey = '\x1a';

class WindowsStandardStreams : public StandardStreams {
 public:
  bool outputIsTerminal() const override { return outputIsConsole_; }
  bool inputIsTerminal() const override { return inputIsConsole_; }

  void write(std::string& pending) override {
    while (!pending.empty()) {
      const DWORD count = static_cast<DWORD>(std::min<size_t>(pending.size(), kLargestWrite));
      DWORD n = 0;
      if (!::WriteFile(output_, pending.data(), count, &n, nullptr)) {
        const DWORD error = ::GetLastError();
        pending.clear();
        // A stop request cancelled the write that waited for a reader: what was not taken is
        // dropped.
        if (error == ERROR_OPERATION_ABORTED) {
          stopIfRequested();
        }
        throw PlatformError(errorText(error), "standard output");
      }
      pending.erase(0, n);
    }
  }

  size_t read(std::span<char> buffer) override {
    const DWORD wanted = static_cast<DWORD>(std::min<size_t>(buffer.size(), kLargestWrite));
    for (;;) {
      DWORD n = 0;
      const bool read = ::ReadFile(input_, buffer.data(), wanted, &n, nullptr);
      const DWORD error = ::GetLastError();
      // Ctrl-C at the console ends the read with nothing, and the request follows it.
      stopIfRequested();
      if (read) {
        if (inputIsConsole_ && n > 0 && buffer[0] == kEndOfInputKey) {
          return 0;
        }
        if (n > 0 || !inputIsConsole_) {
          return n;
        }
        continue;
      }
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
        return 0;
      }
      if (error != ERROR_OPERATION_ABORTED) {
        throw PlatformError(errorText(error), "standard input");
      }
    }
  }

  void clearScreen(std::string& pending) override {
    write(pending);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!::GetConsoleScreenBufferInfo(output_, &screen)) {
      return;
    }
    const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(output_, ' ', cells, COORD{0, 0}, &done);
    ::FillConsoleOutputAttribute(output_, screen.wAttributes, cells, COORD{0, 0}, &done);
    ::SetConsoleCursorPosition(output_, COORD{0, 0});
  }

  // The console API moves the cursor; escape sequences would be shown as text by consoles that
  // do not take them, and are rendered wrong by some that do.
  void moveCursor(std::string& pending, int fromRow, int toRow, int toColumn) override {
    write(pending);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!::GetConsoleScreenBufferInfo(output_, &screen)) {
      return;
    }
    const int row = std::clamp(screen.dwCursorPosition.Y + toRow - fromRow, 0,
                               static_cast<int>(screen.dwSize.Y) - 1);
    const int column = std::clamp(toColumn - 1, 0, static_cast<int>(screen.dwSize.X) - 1);
    ::SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
  }

 private:
  HANDLE input_ = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  bool outputIsConsole_ = isConsole(output_);
  bool inputIsConsole_ = isConsole(input_);
};

}  // namespace

std::unique_ptr<StandardStreams> openStandardStreams() {
  return std::make_unique<WindowsStandardStreams>();
}

void prepareStandardStreams() {
  // No file the program opens can become a standard handle; a missing standard input is given
  // the null device, so that it ends at once. A missing output fails at its first write, as a
  // closed descriptor does ("Bad file descriptor").
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) {
    const HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (nothing != INVALID_HANDLE_VALUE) {
      ::SetStdHandle(STD_INPUT_HANDLE, nothing);
    }
  }
  for (FILE* stream : {stdout, stderr}) {
    if (const int descriptor = _fileno(stream); descriptor >= 0) {
      _setmode(descriptor, _O_BINARY);
    }
  }
}

void writeStandardError(std::string_view text) {
  const HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    const DWORD count = static_cast<DWORD>(std::min<size_t>(text.size() - done, kLargestWrite));
    if (!::WriteFile(errors, text.data() + done, count, &n, nullptr) || n == 0) {
      return;
    }
    done += n;
  }
}

}  // namespace kjconv
