#include "kjdump/command.h"

#include <memory>
#include <optional>

#include "console/text.h"
#include "kjdump/check.h"
#include "kjdump/dump.h"
#include "kjdump/verify/verify.h"
#include "olddb/name_text_file.h"
#include "olddb/old_person_file.h"

namespace kjconv {

const char* const kDumpUsageText =
    "Usage: kjdump NAME.DA1 | NAME.DA4 | NAME.kjq\n"
    "       kjdump --check NAME.kjq | --order NAME.kjq | --verify NAME\n"
    "Shows what is inside the files of a family-tree database, before and after conversion.\n"
    "  NAME.DA1          the header and every person record of the old person file\n"
    "  NAME.DA4          every block of the name text file and the name item starting there\n"
    "  NAME.kjq          every record of the converted person file\n"
    "  --check NAME.kjq  checks the converted file's structure, one problem a line\n"
    "  --order NAME.kjq  the persons in alphabetical order: rank, record, name, year key\n"
    "  --verify NAME     checks that NAME.kjq holds every person of NAME.DA1 with all its\n"
    "                    data and family links, and lists the old file's own problems apart\n"
    "Names are taken from NAME.DA4 beside the person file when there is one; every record\n"
    "pointer shows the person it names. File names match without regard to the case of\n"
    "letters.\n"
    "Exit status: 0 when nothing is wrong, 1 when the file is damaged, the check finds\n"
    "problems or the verification finds differences, 2 for wrong arguments or a file that\n"
    "cannot be found or read.\n";

namespace {

enum class FileKind { OldPersons, NameTexts, NewPersons, Unknown };

// The part of the path before the extension of its last component, and the kind of file that
// the extension names.
struct FileName {
  std::string base;
  FileKind kind = FileKind::Unknown;
};

FileName parseFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return {path, FileKind::Unknown};
  }
  const std::string extension = upperCase(std::string_view(path).substr(dot + 1));
  FileKind kind = FileKind::Unknown;
  if (extension == "DA1") {
    kind = FileKind::OldPersons;
  } else if (extension == "DA4") {
    kind = FileKind::NameTexts;
  } else if (extension == "KJQ") {
    kind = FileKind::NewPersons;
  }
  return {path.substr(0, dot), kind};
}

int usageError(std::ostream& err, const std::string& message) {
  err << "kjdump: " << message << '\n' << kDumpUsageText;
  return kDumpUsage;
}

// kjdump --verify NAME: the three files of the database NAME, found as kjconv finds them, each
// in any case of letters of its last path component. NAME may also be given as a file of the
// database.
int verifyDatabase(const std::string& name, FileSystem& fileSystem, std::ostream& out,
                   std::ostream& err) {
  const FileName fileName = parseFileName(name);
  const std::string base = fileName.kind == FileKind::Unknown ? name : fileName.base;
  std::string paths[3];
  const char* const extensions[3] = {".DA1", ".DA4", ".kjq"};
  for (size_t i = 0; i < 3; ++i) {
    const std::optional<std::string> path = fileSystem.findFile(base + extensions[i]);
    if (!path) {
      err << "kjdump: " << base << extensions[i] << ": no such file\n";
      return kDumpUsage;
    }
    paths[i] = *path;
  }
  const std::unique_ptr<File> oldPersonFile =
      fileSystem.openForReading(paths[0], old_layout::kReadableLength);
  const std::unique_ptr<File> nameTextFile =
      fileSystem.openForReading(paths[1], kReachableNameBytes);
  const std::unique_ptr<File> newPersonFile = fileSystem.openForReading(paths[2]);
  out << "old      " << paths[0] << ", " << paths[1] << '\n' << "new      " << paths[2] << "\n\n";
  const VerifyResult result = verifyConversion(*oldPersonFile, *nameTextFile, *newPersonFile);
  for (const std::string& line : verifyReport(result)) {
    out << line << '\n';
  }
  return result.holds() ? kDumpSound : kDumpProblems;
}

}  // namespace

int runKjdump(const std::vector<std::string>& arguments, FileSystem& fileSystem, std::ostream& out,
              std::ostream& err) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    out << kDumpUsageText;
    return kDumpSound;
  }
  if (arguments.size() == 1 &&
      (arguments[0] == "--check" || arguments[0] == "--order" || arguments[0] == "--verify")) {
    return usageError(err, arguments[0] + (arguments[0] == "--verify" ? ": no database given"
                                                                      : ": no file given"));
  }
  const std::string option = arguments.size() == 2 ? arguments[0] : "";
  if (option == "--verify") {
    return verifyDatabase(arguments[1], fileSystem, out, err);
  }
  const bool check = option == "--check";
  const bool order = option == "--order";
  if (!check && !order && (arguments.size() != 1 || arguments[0].starts_with("-"))) {
    return usageError(err, arguments.empty() ? "no file given" : "wrong arguments");
  }
  const std::string& name = arguments.back();
  const FileName fileName = parseFileName(name);
  if (fileName.kind == FileKind::Unknown) {
    return usageError(err, name + ": not a .DA1, .DA4 or .kjq file");
  }
  if ((check || order) && fileName.kind != FileKind::NewPersons) {
    return usageError(err, name + ": " + option + " takes a converted .kjq file");
  }
  const std::optional<std::string> path = fileSystem.findFile(name);
  if (!path) {
    err << "kjdump: " << name << ": no such file\n";
    return kDumpUsage;
  }
  const std::unique_ptr<File> file = fileSystem.openForReading(*path);
  if (check) {
    return checkNewPersonFile(*file, out) == 0 ? kDumpSound : kDumpProblems;
  }

  std::unique_ptr<File> nameFile;
  if (fileName.kind != FileKind::NameTexts) {
    if (const std::optional<std::string> namePath =
            fileSystem.findFile(parseFileName(*path).base + ".DA4")) {
      nameFile = fileSystem.openForReading(*namePath);
    }
  }
  std::vector<std::string> problems;
  switch (fileName.kind) {
    case FileKind::OldPersons:
      problems = dumpOldPersonFile(*file, nameFile.get(), out);
      break;
    case FileKind::NameTexts:
      dumpNameTextFile(*file, out);
      break;
    case FileKind::NewPersons:
      problems = order ? dumpOrder(*file, nameFile.get(), out)
                       : dumpNewPersonFile(*file, nameFile.get(), out);
      break;
    case FileKind::Unknown:
      break;
  }
  for (const std::string& problem : problems) {
    err << "kjdump: " << *path << ": " << problem << '\n';
  }
  return problems.empty() ? kDumpSound : kDumpProblems;
}

}  // namespace kjconv
