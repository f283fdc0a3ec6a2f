// The real console: standard output and standard input, as the platform's standard streams give
// them. On a terminal the screen is cleared and the cursor moved, and the terminal echoes what
// is typed; when both are a terminal, replies are read through the build's line editor, if it
// has one. When output is redirected the cursor never moves and clearing prints nothing; when
// input is piped the program echoes each reply itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/screen/console.h"
#include "console/screen/line_editor.h"
#include "console/screen/standard_streams.h"

namespace kjconv {

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole() override;

  bool rewritesInPlace() const override { return outputIsTerminal_; }
  void flush() override;

  // Tab at a question offers what `complete` gives for the reply typed so far.
  void completeRepliesWith(ReplyCompleter complete) { complete_ = std::move(complete); }

 protected:
  void putText(int row, int column, std::string_view text) override;
  void putLineEnd() override;
  void putClear() override;
  void putCursorMove(int fromRow, int toRow, int toColumn) override;
  int getByte() override;
  bool echoesInput() const override { return inputIsTerminal_; }
  std::optional<TypedReply> readLine(std::string_view shownBefore) override;

 private:
  void write(std::string_view bytes);
  void flushWhenFull();

  std::unique_ptr<StandardStreams> streams_;
  bool outputIsTerminal_;
  bool inputIsTerminal_;
  std::string pending_;
  // Input read ahead of the line being edited.
  std::vector<char> input_;
  size_t inputPosition_ = 0;
  ReplyCompleter complete_;
  // Opened for the first reply read at a terminal.
  std::unique_ptr<LineEditor> editor_;
  bool editorOpened_ = false;
};

}  // namespace kjconv
