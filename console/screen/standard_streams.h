// The standard input and output the terminal console works on, as the platform gives them (one
// implementation per platform: openStandardStreams()), and what the program entry needs of the
// standard streams before and after a run.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kjconv {

class StandardStreams {
 public:
  virtual ~StandardStreams() = default;

  // Whether standard output is a terminal, whose screen can be cleared and whose cursor can be
  // moved; whether standard input is one, which shows what is typed.
  virtual bool outputIsTerminal() const = 0;
  virtual bool inputIsTerminal() const = 0;
  // Writes `pending` to standard output and empties it, waiting for the output as long as it
  // takes. What is written leaves `pending` at once, so that after an error or a stop nothing is
  // written twice. A stop request that comes while nobody reads the output drops what the output
  // does not take at once and is thrown; an error is a PlatformError naming "standard output".
  virtual void write(std::string& pending) = 0;
  // Reads the bytes typed next into `buffer`, waiting for them; returns how many came, 0 at the
  // end of the input. A stop request while it waits is thrown; an error is a PlatformError
  // naming "standard input".
  virtual size_t read(std::span<char> buffer) = 0;
  // Clears the terminal's screen and puts the cursor at its top left, after the output in
  // `pending`, to which it may add or which it may write out first.
  virtual void clearScreen(std::string& pending) = 0;
  // Moves the terminal's cursor from row `fromRow` to row `toRow`, column `toColumn` (rows
  // counted as the console counts them, which the screen's scrolling does not change), after
  // the output in `pending`, to which it may add or which it may write out first.
  virtual void moveCursor(std::string& pending, int fromRow, int toRow, int toColumn) = 0;
};

std::unique_ptr<StandardStreams> openStandardStreams();

// Prepares the standard streams, first, before anything is opened: opens each of standard input,
// output and error that is closed on the null device, so that no file the program opens becomes
// one of them; and where the C library would turn "\n" into the system's line end on them, makes
// it write the bytes as they are, so that what goes to a file or a pipe is the same bytes on
// every system.
void prepareStandardStreams();

// Writes `text` whole to standard error, as far as it takes it; an error there has nobody to
// tell.
void writeStandardError(std::string_view text);

}  // namespace kjconv
