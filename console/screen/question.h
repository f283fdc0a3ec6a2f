// A console question: the prompt and "? " as one item, then one reply item read from the line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/screen/console.h"

namespace kjconv {

// The one item of a reply line: leading blanks skipped; an item beginning with a double quote
// runs to the next double quote, any other item to the first comma or the line end, with
// trailing blanks removed. Nothing when anything but blanks follows the item.
std::optional<std::string> parseReplyItem(std::string_view line);

// Asks until the reply holds exactly one item of at most 255 characters, printing an empty
// line and "Redo from start" after each reply that does not. Returns nothing when the input
// has ended.
std::optional<std::string> askQuestion(Console& console, std::string_view prompt);

// Shows the question answered by `answer` without reading a reply, as if the answer had been
// typed. The answer is taken as it stands: no item is parsed from it and it is not cut short.
void showAnswer(Console& console, std::string_view prompt, std::string_view answer);

}  // namespace kjconv
