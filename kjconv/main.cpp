// kjconv: converts an old family-tree database (NAME.DA1 and NAME.DA4) into the new person
// file NAME.kjq. The console dialogue asks for what the command line does not give; a NAME
// given there is taken as it stands.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/files/disk_file_system.h"
#include "console/screen/reply_completion.h"
#include "console/screen/standard_streams.h"
#include "console/screen/terminal_console.h"
#include "console/system/clock.h"
#include "console/system/command_line.h"
#include "console/system/platform_error.h"
#include "console/system/stop_requests.h"
#include "kjconv/conversion_run.h"

namespace {

// Written whole, so that a file name typed with a NUL byte in it is shown in full; an error
// here has nobody to tell.
void writeError(const std::string& line) {
  kjconv::writeStandardError("kjconv: " + line + "\n");
}

const char* const kUsage =
    "Usage: kjconv [-y] [NAME]\n"
    "       kjconv -h | -V\n"
    "Converts the family-tree database NAME.DA1 and NAME.DA4 into the person file NAME.kjq,\n"
    "asking for what the command line does not give.\n"
    "  NAME           the path and name of the database, without an extension or with .DA1:\n"
    "                 the answer to the first question, taken as it stands\n"
    "  -y, --yes      answers the confirmation with Y\n"
    "  -h, --help     shows this text\n"
    "  -V, --version  shows the version\n"
    "The conversion log is written beside the result as NAME.kjq.log.\n"
    "Exit status: 0 converted (or not confirmed), 1 incomplete, 2 wrong arguments or a NAME\n"
    "that names no database, 255 an error of the system, 128 + n stopped by signal n.\n";

enum class Command { Convert, Help, Version, Wrong };

// Reads the arguments into the answers they give; anything else is wrong, and `wrong` says
// what.
Command parseArguments(const std::vector<std::string>& arguments, kjconv::RunOptions& options,
                       std::string& wrong) {
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "--help" || argument == "-h" ||
                                 argument == "--version" || argument == "-V")) {
      if (arguments.size() != 1) {
        wrong = argument + " goes alone";
        return Command::Wrong;
      }
      return argument == "--help" || argument == "-h" ? Command::Help : Command::Version;
    } else if (!optionsEnded && (argument == "--yes" || argument == "-y")) {
      options.confirmed = true;
    } else if (!optionsEnded && argument.starts_with("-")) {
      wrong = "unknown option " + argument;
      return Command::Wrong;
    } else if (options.databaseName) {
      wrong = "more than one NAME";
      return Command::Wrong;
    } else {
      options.databaseName = argument;
    }
  }
  return Command::Convert;
}

void writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kjconv;
  prepareStandardStreams();
  RunOptions options;
  std::string wrong;
  switch (parseArguments(commandLineArguments(argc, argv), options, wrong)) {
    case Command::Help:
      writeOut(kUsage);
      return 0;
    case Command::Version:
      writeOut("kjconv " KJCONV_VERSION "\n");
      return 0;
    case Command::Wrong:
      writeError(wrong);
      std::fwrite(kUsage, 1, std::strlen(kUsage), stderr);
      return kExitWrongArguments;
    case Command::Convert:
      break;
  }
  // Output to a closed pipe is a write error like any other, not a silent end of the process;
  // so is a file grown beyond the limit the shell sets.
  failWritesInsteadOfEnding();
  catchStopRequests();
  TerminalConsole console;
  DiskFileSystem fileSystem;
  console.completeRepliesWith(
      [&fileSystem](std::string_view typed) { return completeReply(fileSystem, typed); });
  SystemClock clock;
  RunReport report;
  report.tell = writeError;
  int status;
  std::string why;
  try {
    status = conversionRun(console, fileSystem, clock, report, options);
  } catch (const PlatformError& e) {
    why = e.error() + ": " + e.file();
    status = kExitPlatformError;
  } catch (const StopRequest& e) {
    why = "interrupted by " + e.name;
    status = e.status;
  } catch (const std::bad_alloc&) {
    why = "Out of memory";
    status = kExitPlatformError;
  }
  if (!why.empty()) {
    try {
      if (console.cursorColumn() != 1) {
        console.endLine();
      }
      console.flush();
    } catch (...) {
    }
  }
  for (const std::string& note : report.notes) {
    writeError(note);
  }
  // A run that ended after the confirmation has said why among its notes.
  if (!why.empty() && !report.toldWhy) {
    writeError(why);
  }
  return status;
}
