// An in-memory 80-column screen for tests: it records what a person would read, answers the
// questions from a script of typed lines, and can behave like a terminal (rewriting a line
// in place, echoing input itself, editing each line with a line editor of its own) or like
// redirected output and piped input.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/screen/console.h"

namespace kjconv {

class VirtualConsole : public Console {
 public:
  struct Options {
    bool terminal = false;  // output can be rewritten in place and the device echoes input
    // On a terminal: the device edits each line itself, and a typed line is the line as
    // edited.
    bool lineEditor = false;
  };

  VirtualConsole() = default;
  explicit VirtualConsole(Options options) : options_(options) {}

  // Lines the user types, in order; once they are used up the input has ended.
  void type(std::string line) { typed_.push_back(std::move(line)); }

  // The screen as lines joined by "\n"; the last line has no "\n" after it.
  std::string transcript() const;
  const std::vector<std::string>& lines() const { return lines_; }
  int clears() const { return clears_; }
  // What the line editor was handed as shown before the cursor, for each line it read.
  const std::vector<std::string>& editorPrompts() const { return editorPrompts_; }

  bool rewritesInPlace() const override { return options_.terminal; }

 protected:
  void putText(int row, int column, std::string_view text) override;
  void putLineEnd() override;
  void putClear() override;
  void putCursorMove(int fromRow, int toRow, int toColumn) override;
  int getByte() override;
  bool echoesInput() const override { return options_.terminal; }
  std::optional<TypedReply> readLine(std::string_view shownBefore) override;

 private:
  std::string& line(int row);
  void echoAsTerminal(const std::string& line);
  // Shows `text` from the cursor on, wrapping after column 80.
  void showTyped(std::string_view text);

  Options options_;
  std::deque<std::string> typed_;
  std::string line_;  // the typed line being read, with its "\n"
  size_t linePosition_ = 0;
  std::vector<std::string> lines_{""};
  int clears_ = 0;
  std::vector<std::string> editorPrompts_;
};

}  // namespace kjconv
