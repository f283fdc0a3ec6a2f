/*
 * Turns the bytes a program writes into the rows a terminal would show. write() sends each byte
 * one of three ways: an escape sequence gathers in sequence_ until it is complete and goes to
 * escape(), a control character goes to control(), and the rest go to put(). All of them work on
 * one cursor, whose row_ counts from the top of the screen, while top_ is the index in rows_ of
 * the screen's first row. Scrolling raises top_ and appends a row, so rows that leave the screen
 * stay in rows_.
 */
#include "testing/terminal_screen.h"

#include <algorithm>
#include <charconv>

namespace kjconv {

namespace {

constexpr char kEscape = '\x1b';

std::string withoutTrailingBlanks(std::string text) {
  // For a text of blanks only, the search gives npos, and npos + 1 is 0, so the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The numbers of a control sequence's parameters, "" giving `none`: "3;4" is {3, 4}.
std::vector<int> numbers(std::string_view parameters, int none) {
  std::vector<int> result;
  size_t start = 0;
  for (;;) {
    // After the last ';' the search gives npos, which the minimum turns into the end of the text.
    // Even an empty text thus gives one number, so callers may read the first without a check.
    const size_t end = std::min(parameters.find(';', start), parameters.size());
    int value = none;
    // Without digits from_chars leaves `value` alone, so `none` stands: ";5" with `none` 0 gives
    // {0, 5}.
    std::from_chars(parameters.data() + start, parameters.data() + end, value);
    result.push_back(value);
    if (end == parameters.size()) {
      return result;
    }
    start = end + 1;
  }
}

}  // namespace

void TerminalScreen::write(std::string_view bytes) {
  for (const char c : bytes) {
    // An open sequence takes every byte, and since sequence_ outlives the call, the next write()
    // can finish it.
    if (!sequence_.empty() || c == kEscape) {
      sequence_ += c;
      // After "ESC [" the sequence ends at the first byte from 0x40 to 0x7e. The '[' is itself in
      // that range, so at least three bytes are required. "ESC (" and "ESC )" take one more byte,
      // and any other sequence ends with its second.
      const bool complete =
          sequence_.size() >= 2 &&
          (sequence_[1] == '['
               ? sequence_.size() >= 3 && c >= 0x40 && c <= 0x7e
               : sequence_.size() == ((sequence_[1] == '(' || sequence_[1] == ')') ? 3 : 2));
      if (complete) {
        escape(sequence_);
        sequence_.clear();
      }
    } else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
      control(c);
    } else {
      // Bytes from 0x80 up come here too, one column each, because the test above compares them as
      // unsigned.
      put(c);
    }
  }
}

std::vector<std::string> TerminalScreen::rows() const {
  std::vector<std::string> result;
  for (const std::string& text : rows_) {
    result.push_back(withoutTrailingBlanks(text));
  }
  // Drops empty rows from the end, but never the cursor's row or one above it.
  while (static_cast<int>(result.size()) > top_ + row_ + 1 && result.back().empty()) {
    result.pop_back();
  }
  return result;
}

std::vector<std::string> TerminalScreen::screen() const {
  std::vector<std::string> result;
  for (int i = 0; i < height_; ++i) {
    // rows_ holds top_ + height_ entries at all times, so the index is valid for each screen row.
    result.push_back(withoutTrailingBlanks(rows_[static_cast<size_t>(top_ + i)]));
  }
  return result;
}

void TerminalScreen::put(char c) {
  // The wrap left by a character in column 80 happens only now, when another character follows.
  if (wrapPending_) {
    wrapPending_ = false;
    column_ = 0;
    lineFeed();
  }
  std::string& text = row();
  const auto at = static_cast<size_t>(column_);
  // A row is stored only as far as it was written, so a cursor moved past its end needs blanks in
  // between.
  if (text.size() < at) {
    text.resize(at, ' ');
  }
  if (insertMode_) {
    text.insert(at, 1, c);
    // Text pushed beyond column 80 is lost.
    text.resize(std::min(text.size(), static_cast<size_t>(kWidth)));
  } else if (text.size() == at) {
    text.push_back(c);
  } else {
    text[at] = c;
  }
  if (column_ == kWidth - 1) {
    wrapPending_ = true;
  } else {
    ++column_;
  }
}

void TerminalScreen::lineFeed() {
  // Only the row changes; the column stays. On the last row the cursor keeps its place and the
  // screen moves down over rows_ instead.
  if (row_ < height_ - 1) {
    ++row_;
    return;
  }
  ++top_;
  rows_.resize(static_cast<size_t>(top_ + height_));
}

void TerminalScreen::control(char c) {
  switch (c) {
    case '\r':
      column_ = 0;
      // Dropping the pending wrap makes 80 characters and "\r\n" end one row, not two.
      wrapPending_ = false;
      return;
    case '\n':
      lineFeed();
      wrapPending_ = false;
      return;
    case '\b':
      wrapPending_ = false;
      column_ = std::max(0, column_ - 1);
      return;
    case '\t':
      wrapPending_ = false;
      // Tab stops lie at every eighth column from 0: column 1 goes to 8 and 8 to 16, while 75
      // would go to 80 and is held at 79. The cells passed over are not changed.
      column_ = std::min(kWidth - 1, (column_ / 8 + 1) * 8);
      return;
    case '\a':
      ++bells_;
      return;
    case '\0':  // padding
    case '\x0e':
    case '\x0f':  // character set shifts
      return;
  }
  unknown_.push_back(std::string(1, c));
}

void TerminalScreen::escape(std::string_view sequence) {
  if (sequence[1] == '[') {
    // Cuts off "ESC [" and the final byte: "ESC [3;5H" gives "3;5" and 'H'.
    controlSequence(sequence.substr(2, sequence.size() - 3), sequence.back());
    return;
  }
  switch (sequence[1]) {
    case '=':
    case '>':  // keypad modes
    case '(':
    case ')':  // character sets
      return;
    case 'M':
      wrapPending_ = false;
      row_ = std::max(0, row_ - 1);
      return;
  }
  unknown_.push_back(std::string(sequence));
}

void TerminalScreen::controlSequence(std::string_view parameters, char final) {
  const std::string sequence = "\x1b[" + std::string(parameters) + final;
  if (parameters.starts_with('?')) {
    // Cursor key and cursor visibility modes change nothing on the screen.
    if ((final == 'h' || final == 'l') && (parameters == "?1" || parameters == "?25")) {
      return;
    }
    unknown_.push_back(sequence);
    return;
  }
  const std::vector<int> n = numbers(parameters, 0);
  // A missing or zero count means 1. J and K read n[0] itself, since 0 is a mode of its own there.
  const int count = std::max(1, n[0]);
  const auto clampRow = [&](int row) { return std::clamp(row, 0, height_ - 1); };
  const auto clampColumn = [&](int column) { return std::clamp(column, 0, kWidth - 1); };
  switch (final) {
    case 'A':
      row_ = clampRow(row_ - count);
      break;
    case 'B':
      row_ = clampRow(row_ + count);
      break;
    case 'C':
      column_ = clampColumn(column_ + count);
      break;
    case 'D':
      column_ = clampColumn(column_ - count);
      break;
    case 'G':
      column_ = clampColumn(count - 1);
      break;
    case 'H':
    case 'f':
      row_ = clampRow(count - 1);
      // Places count from 1: "3;5" sets row_ 2 and column_ 4, and a missing column means the
      // first.
      column_ = clampColumn(std::max(1, n.size() > 1 ? n[1] : 0) - 1);
      break;
    case 'J':
      // Mode 2 passes both this test and the next, clearing from the cursor's row down and then
      // up. The cursor does not move.
      if (n[0] == 0 || n[0] == 2) {
        erase(n[0] == 0 ? column_ : 0, kWidth);
        for (int r = row_ + 1; r < height_; ++r) {
          rows_[static_cast<size_t>(top_ + r)].clear();
        }
      }
      if (n[0] == 1 || n[0] == 2) {
        erase(0, n[0] == 1 ? column_ + 1 : kWidth);
        for (int r = 0; r < row_; ++r) {
          rows_[static_cast<size_t>(top_ + r)].clear();
        }
      }
      return;
    case 'K':
      // Mode 0 erases from the cursor to the end, 1 from the start through the cursor, and 2 the
      // whole row.
      erase(n[0] == 0 ? column_ : 0, n[0] == 1 ? column_ + 1 : kWidth);
      return;
    case '@': {
      std::string& text = row();
      if (text.size() > static_cast<size_t>(column_)) {
        text.insert(static_cast<size_t>(column_), static_cast<size_t>(count), ' ');
        text.resize(std::min(text.size(), static_cast<size_t>(kWidth)));
      }
      break;
    }
    case 'P': {
      std::string& text = row();
      if (text.size() > static_cast<size_t>(column_)) {
        text.erase(static_cast<size_t>(column_), static_cast<size_t>(count));
      }
      break;
    }
    case 'm':  // character attributes
      return;
    case 'h':
    case 'l':
      if (parameters == "4") {
        insertMode_ = final == 'h';
        return;
      }
      unknown_.push_back(sequence);
      return;
    default:
      unknown_.push_back(sequence);
      return;
  }
  // Reached by the cases that break: cursor moves and shifts of characters drop a pending wrap.
  // Erasing, attributes and insert mode return earlier and keep it.
  wrapPending_ = false;
}

void TerminalScreen::erase(int from, int to) {
  std::string& text = row();
  const auto start = static_cast<size_t>(from);
  if (text.size() <= start) {
    return;
  }
  const size_t end = std::min(text.size(), static_cast<size_t>(to));
  // At the end of the row the text is cut short; further left, blanks must hold the place so that
  // later text keeps its columns.
  if (end == text.size()) {
    text.resize(start);
  } else {
    text.replace(start, end - start, end - start, ' ');
  }
}

std::vector<std::string> screenRows(std::string_view text) {
  std::vector<std::string> rows;
  // 81 characters give rows of 80 and 1, and exactly 80 give a single row, as in rows(). An empty
  // text gives no rows, whereas rows() still has the cursor's row.
  for (size_t start = 0; start < text.size(); start += TerminalScreen::kWidth) {
    rows.emplace_back(text.substr(start, TerminalScreen::kWidth));
  }
  return rows;
}

}  // namespace kjconv
