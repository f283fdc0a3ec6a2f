// The real console: standard output and standard input. On a terminal the screen is cleared
// and the cursor moved by ANSI escape sequences and the terminal echoes what is typed; when
// output is redirected no escape sequence is written and clearing prints nothing; when input
// is piped the program echoes each reply itself. Standard input and output set to non-blocking
// mode are waited for.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace kjconv {

// Opens each of the standard descriptors 0, 1 and 2 that is closed, on /dev/null, so that no
// file the program opens becomes one of them. Called first, before anything is opened.
void openClosedStandardStreams();

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole() override;

  bool rewritesInPlace() const override { return outputIsTerminal_; }
  void flush() override;

 protected:
  void putText(int row, int column, std::string_view text) override;
  void putLineEnd() override;
  void putClear() override;
  void putCursorMove(int fromRow, int toRow, int toColumn) override;
  int getByte() override;
  bool echoesInput() const override { return inputIsTerminal_; }

 private:
  void write(std::string_view bytes);

  bool outputIsTerminal_;
  bool outputIsFile_;  // a regular file, which takes any write at once
  bool inputIsTerminal_;
  std::string pending_;
  // Input read ahead of the line being edited.
  std::vector<char> input_;
  size_t inputPosition_ = 0;
};

}  // namespace kjconv
