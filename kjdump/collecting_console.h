// A console that keeps the lines the converter's own readers print (the version line, the
// deleted-chain report), so that kjdump can show or examine them as a conversion prints them.
#pragma once

#include <string>
#include <vector>

#include "console/screen/console.h"

namespace kjconv {

class CollectingConsole : public Console {
 public:
  // Every line ended so far, without trailing blanks.
  const std::vector<std::string>& lines() const { return lines_; }
  bool rewritesInPlace() const override { return false; }

 protected:
  void putText(int, int, std::string_view text) override { current_ += text; }
  void putLineEnd() override {
    current_.erase(current_.find_last_not_of(' ') + 1);
    lines_.push_back(current_);
    current_.clear();
  }
  void putClear() override {}
  void putCursorMove(int, int, int) override {}
  int getByte() override { return kEndOfInput; }
  bool echoesInput() const override { return false; }

 private:
  std::vector<std::string> lines_;
  std::string current_;
};

}  // namespace kjconv
