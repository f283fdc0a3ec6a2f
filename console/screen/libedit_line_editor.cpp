// The line editor on libedit, in its emacs key bindings. The bytes typed are shown and edited
// as the characters of the terminal's encoding, which the locale's character type tells
// (LC_ALL, LC_CTYPE or LANG), and a reply comes back byte for byte as it was typed. The keys
// come from the console's own reading of the terminal, which waits for input in non-blocking
// mode and notices stop requests; libedit installs no signal handlers of its own.
#include <histedit.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "console/screen/console.h"
#include "console/screen/line_editor.h"
#include "console/screen/typed_characters.h"

namespace kjconv {

namespace {

// How many earlier replies Up and Down go through.
constexpr int kHistorySize = 100;

// Keys that terminals send for Home, End and Delete, beside the ones libedit knows.
constexpr const wchar_t* kKeyBindings[][2] = {
    {L"\\e[H", L"ed-move-to-beg"},       {L"\\eOH", L"ed-move-to-beg"},
    {L"\\e[1~", L"ed-move-to-beg"},      {L"\\e[7~", L"ed-move-to-beg"},
    {L"\\e[F", L"ed-move-to-end"},       {L"\\eOF", L"ed-move-to-end"},
    {L"\\e[4~", L"ed-move-to-end"},      {L"\\e[8~", L"ed-move-to-end"},
    {L"\\e[3~", L"ed-delete-next-char"},
};

class LibeditLineEditor : public LineEditor {
 public:
  LibeditLineEditor(KeySource keys, ReplyCompleter complete)
      : keys_(std::move(keys)),
        complete_(std::move(complete)),
        editLine_(el_init("kjconv", stdin, stdout, stderr)),
        history_(history_winit()) {
    HistEventW event;
    history_w(history_, &event, H_SETSIZE, kHistorySize);
    history_w(history_, &event, H_SETUNIQUE, 1);
    el_set(editLine_, EL_CLIENTDATA, this);
    el_set(editLine_, EL_EDITOR, "emacs");
    el_wset(editLine_, EL_PROMPT, &LibeditLineEditor::prompt);
    el_set(editLine_, EL_GETCFN, &LibeditLineEditor::readCharacter);
    el_wset(editLine_, EL_HIST, history_w, history_);
    el_wset(editLine_, EL_ADDFN, L"kjconv-complete", L"Complete a folder or database name",
            &LibeditLineEditor::complete);
    el_wset(editLine_, EL_BIND, L"^I", L"kjconv-complete", nullptr);
    for (const auto& [keys, function] : kKeyBindings) {
      el_wset(editLine_, EL_BIND, keys, function, nullptr);
    }
  }
  ~LibeditLineEditor() override {
    el_end(editLine_);
    history_wend(history_);
  }
  LibeditLineEditor(const LibeditLineEditor&) = delete;
  LibeditLineEditor& operator=(const LibeditLineEditor&) = delete;

  std::optional<std::string> readLine(std::string_view prompt) override {
    prompt_ = charactersOf(prompt);
    // libedit draws the prompt from the start of the row, over the same text.
    std::fputc('\r', stdout);
    int count = 0;
    const wchar_t* line = el_wgets(editLine_, &count);
    std::fflush(stdout);
    if (failure_) {
      std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    if (line == nullptr || count <= 0) {
      return std::nullopt;
    }
    std::wstring text(line, static_cast<size_t>(count));
    if (text.back() == L'\n') {
      text.pop_back();
    }
    if (!text.empty()) {
      HistEventW event;
      history_w(history_, &event, H_ENTER, text.c_str());
    }
    return bytesOf(text);
  }

 private:
  static LibeditLineEditor& of(EditLine* editLine) {
    void* self = nullptr;
    el_get(editLine, EL_CLIENTDATA, &self);
    return *static_cast<LibeditLineEditor*>(self);
  }

  static wchar_t* prompt(EditLine* editLine) { return of(editLine).prompt_.data(); }

  // The next character typed: 1, or 0 at the end of the input. An exception must not pass
  // through libedit: it is kept, -1 ends the line, and readLine throws it again.
  static int readCharacter(EditLine* editLine, wchar_t* character) {
    LibeditLineEditor& self = of(editLine);
    try {
      while (self.decoded_.empty()) {
        const int byte = self.keys_();
        if (byte == kEndOfInput) {
          self.decoded_ = self.decoder_.finish();
          if (self.decoded_.empty()) {
            return 0;
          }
        } else {
          self.decoded_ = self.decoder_.add(static_cast<char>(byte));
        }
      }
      *character = self.decoded_.front();
      self.decoded_.erase(0, 1);
      return 1;
    } catch (...) {
      self.failure_ = std::current_exception();
      return -1;
    }
  }

  // Tab: the reply before the cursor completed as far as the names it can become agree; when
  // that adds nothing and there are several, they are listed below the line, which is then
  // drawn again. An exception ends the line as the end of the input would, and readLine
  // throws it again.
  static unsigned char complete(EditLine* editLine, int) {
    LibeditLineEditor& self = of(editLine);
    const LineInfoW* line = el_wline(editLine);
    const std::string typed =
        bytesOf(std::wstring_view(line->buffer, static_cast<size_t>(line->cursor - line->buffer)));
    ReplyCompletion completion;
    try {
      completion = self.complete_(typed);
    } catch (...) {
      self.failure_ = std::current_exception();
      return CC_EOF;
    }
    if (completion.text != typed) {
      el_wdeletestr(editLine, static_cast<int>(typed.size()));
      return el_winsertstr(editLine, charactersOf(completion.text).c_str()) == 0 ? CC_REFRESH
                                                                                 : CC_REFRESH_BEEP;
    }
    if (completion.names.empty()) {
      return CC_REFRESH_BEEP;
    }
    if (completion.names.size() == 1) {
      return CC_NORM;
    }
    std::fputc('\n', stdout);
    for (const std::string& row : completionRows(completion.names, kScreenWidth)) {
      std::fwrite(row.data(), 1, row.size(), stdout);
      std::fputc('\n', stdout);
    }
    return CC_REDISPLAY;
  }

  KeySource keys_;
  ReplyCompleter complete_;
  EditLine* editLine_;
  HistoryW* history_;
  std::wstring prompt_;
  CharacterDecoder decoder_;
  std::wstring decoded_;  // characters typed that libedit has not read yet
  std::exception_ptr failure_;
};

}  // namespace

std::unique_ptr<LineEditor> openLineEditor(KeySource keys, ReplyCompleter complete) {
  // The terminal's encoding, before libedit looks at it; nothing else of the utility depends
  // on the locale.
  std::setlocale(LC_CTYPE, "");
  return std::make_unique<LibeditLineEditor>(std::move(keys), std::move(complete));
}

}  // namespace kjconv
