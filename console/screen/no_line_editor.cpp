// The build without a line editor: a terminal edits replies with its own Backspace only.
#include "console/screen/line_editor.h"

namespace kjconv {

std::unique_ptr<LineEditor> openLineEditor(KeySource, ReplyCompleter) {
  return nullptr;
}

}  // namespace kjconv
