// An in-memory 80-column screen for tests: it records what a person would read, answers the
// questions from a script of typed lines, and can behave like a terminal (rewriting a line
// in place, echoing input itself) or like redirected output and piped input.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/console.h"

namespace kjconv {

class VirtualConsole : public Console {
 public:
  struct Options {
    bool terminal = false;  // output can be rewritten in place and the device echoes input
  };

  VirtualConsole() = default;
  explicit VirtualConsole(Options options) : options_(options) {}

  // Lines the user types, in order; once they are used up the input has ended.
  void type(std::string line) { typed_.push_back(std::move(line)); }

  // The screen as lines joined by "\n"; the last line has no "\n" after it.
  std::string transcript() const;
  const std::vector<std::string>& lines() const { return lines_; }
  int clears() const { return clears_; }

  bool rewritesInPlace() const override { return options_.terminal; }

 protected:
  void putText(int row, int column, std::string_view text) override;
  void putLineEnd() override;
  void putClear() override;
  void putCursorMove(int fromRow, int toRow, int toColumn) override;
  int getByte() override;
  bool echoesInput() const override { return options_.terminal; }

 private:
  std::string& line(int row);
  void echoAsTerminal(const std::string& line);

  Options options_;
  std::deque<std::string> typed_;
  std::string line_;  // the typed line being read, with its "\n"
  size_t linePosition_ = 0;
  std::vector<std::string> lines_{""};
  int clears_ = 0;
};

}  // namespace kjconv
