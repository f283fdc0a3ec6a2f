// Editing of reply lines at a terminal: the arrows, Home and End, Backspace and Delete, Up and
// Down through the run's earlier replies (kept in memory only), and Tab completing the names a
// reply can become. Which editor there is, if any, the build decides.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen/reply_completion.h"

namespace kjconv {

class LineEditor {
 public:
  virtual ~LineEditor() = default;
  // Reads one line as edited, without its line end; nothing at the end of the input. `prompt`
  // is on the screen already, from the start of the cursor's row to the cursor, and the editor
  // draws it again in front of the line whenever it redraws the line. An exception from the
  // editor's source of keys (a stop request, an error of the terminal) comes out of here once
  // the terminal is back in the mode it had.
  virtual std::optional<std::string> readLine(std::string_view prompt) = 0;
};

// The next byte typed, or kEndOfInput.
using KeySource = std::function<int()>;
// What Tab offers for the reply typed so far.
using ReplyCompleter = std::function<ReplyCompletion(std::string_view typed)>;

// The line editor of this build for standard input and output, both terminals, reading its
// keys from `keys`; nothing when the build has none.
std::unique_ptr<LineEditor> openLineEditor(KeySource keys, ReplyCompleter complete);

}  // namespace kjconv
