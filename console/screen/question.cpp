/*
 * Asks in a loop: each reply line is parsed to a single item, and a rejected one brings the prompt
 * back until an item is found or the input ends.
 */
#include "console/screen/question.h"

#include <string>

namespace kjconv {

std::optional<std::string> parseReplyItem(std::string_view line) {
  size_t pos = line.find_first_not_of(' ');
  // A blank line is a valid empty item, not a rejected reply.
  if (pos == std::string_view::npos) {
    return std::string();
  }
  std::string item;
  size_t rest;
  if (line[pos] == '"') {
    const size_t close = line.find('"', pos + 1);
    const size_t end = close == std::string_view::npos ? line.size() : close;
    item = std::string(line.substr(pos + 1, end - pos - 1));
    rest = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    const size_t comma = line.find(',', pos);
    const size_t end = comma == std::string_view::npos ? line.size() : comma;
    item = std::string(line.substr(pos, end - pos));
    item.erase(item.find_last_not_of(' ') + 1);
    rest = end;
  }
  // An unquoted item leaves its comma at `rest`, so even "Y," is rejected; after a quoted item
  // `rest` is past the closing quote.
  if (line.find_first_not_of(' ', rest) != std::string_view::npos) {
    return std::nullopt;
  }
  return item;
}

std::optional<std::string> askQuestion(Console& console, std::string_view prompt) {
  for (;;) {
    console.print(std::string(prompt) + "? ");
    const std::optional<TypedReply> reply = console.readReply();
    if (!reply) {
      return std::nullopt;
    }
    // An overlong reply is rejected before parsing, whatever its kept part holds.
    if (!reply->tooLong()) {
      if (std::optional<std::string> item = parseReplyItem(reply->kept)) {
        return item;
      }
    }
    console.endLine();
    console.printLine("Redo from start");
  }
}

void showAnswer(Console& console, std::string_view prompt, std::string_view answer) {
  console.print(std::string(prompt) + "? ");
  console.presetReply(answer);
}

}  // namespace kjconv
