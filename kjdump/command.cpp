#include "kjdump/command.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "console/files/paths.h"
#include "console/records/text.h"
#include "console/system/platform_error.h"
#include "kjdump/check.h"
#include "kjdump/dump.h"
#include "kjdump/person.h"
#include "kjdump/shown_text.h"
#include "kjdump/verify/verify.h"
#include "olddb/name_text_file.h"
#include "olddb/old_person_file.h"

namespace kjconv {

const char* const kDumpUsageText =
    "Usage: kjdump FILE\n"
    "       kjdump --check FILE | --order FILE | --person RECORD FILE | --verify FILE\n"
    "       kjdump --help | --version\n"
    "Shows what is inside the files of a family-tree database, before and after\n"
    "conversion. FILE is the converted person file, named as NAME (the name typed for\n"
    "kjconv), NAME.kjq, an earlier result kept as NAME.kjq.bak, NAME.kjq.bak2, ...,\n"
    "or the records of a run that stopped, NAME.kjq.partial; the old files NAME.DA1\n"
    "and NAME.DA4 are shown as they are.\n"
    "  FILE               every record of the person file, or every block of NAME.DA4\n"
    "  --check FILE       checks the converted file's structure, one problem a line\n"
    "  --order FILE       the persons in alphabetical order: rank, record, name, year\n"
    "  --person RECORD FILE\n"
    "                     one person and the family: names, sex, year, father and\n"
    "                     mother, siblings, each marriage with spouse and children,\n"
    "                     duplicate\n"
    "  --verify FILE      checks that the converted file holds every person of\n"
    "                     NAME.DA1 with all its data and family links, and lists the\n"
    "                     old file's own problems apart\n"
    "  -h, --help         shows this text\n"
    "  -V, --version      shows the version\n"
    "Names are taken from NAME.DA4 beside the person file when there is one; every\n"
    "record pointer shows the person it names. File names match without regard to the\n"
    "case of letters.\n"
    "Exit status: 0 when nothing is wrong, 1 when the file is damaged, the check\n"
    "finds problems or the verification finds differences, 2 for wrong arguments, a\n"
    "record outside the file, or a file that cannot be found or read.\n";

namespace {

// The name text file of a database that has none: it holds no bytes, so every name is empty.
class MissingFile : public File {
 public:
  explicit MissingFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const override { return path_; }
  int64_t length() const override { return 0; }
  size_t read(int64_t, std::span<uint8_t>) override { return 0; }
  std::span<const uint8_t> heldBytes() const override { return {}; }
  void write(int64_t, std::span<const uint8_t>) override {
    throw PlatformError("Bad file descriptor", path_);
  }
  void writeOut(int64_t offset, std::span<const uint8_t> bytes) override { write(offset, bytes); }
  void sync() override {}
  bool tryLock() override { return true; }

 private:
  std::string path_;
};

enum class FileKind { OldPersons, NameTexts, NewPersons, Database };

// A file named on the command line: the database it belongs to, as the path and name without
// the extensions of its last component, and the kind of file that its extensions name. A name
// without a known extension names the database itself.
struct FileName {
  std::string base;
  FileKind kind = FileKind::Database;
  NewFile newFile = NewFile::Complete;
};

// Extensions match in any case of letters. A new person file may carry the suffix that kjconv
// gives an earlier result it kept (".bak", ".bak2", ...) or the records of a run that stopped
// (".partial"); its kind is that of the name before the suffix.
FileName parseFileName(const std::string& path) {
  const size_t start = lastComponentStart(path);
  const std::string last = upperCase(std::string_view(path).substr(start));
  std::string_view stem = last;
  bool suffixed = true;
  NewFile newFile = NewFile::Complete;
  if (stem.ends_with(".PARTIAL")) {
    stem.remove_suffix(8);
    newFile = NewFile::Partial;
  } else if (const size_t digits = stem.find_last_not_of("0123456789") + 1;
             stem.substr(0, digits).ends_with(".BAK")) {
    stem = stem.substr(0, digits - 4);
  } else {
    suffixed = false;
  }
  const auto base = [&](size_t extension) {
    return path.substr(0, start + stem.size() - extension);
  };
  if (stem.ends_with(".KJQ")) {
    return {base(4), FileKind::NewPersons, newFile};
  }
  if (!suffixed && stem.ends_with(".DA1")) {
    return {base(4), FileKind::OldPersons};
  }
  if (!suffixed && stem.ends_with(".DA4")) {
    return {base(4), FileKind::NameTexts};
  }
  return {path, FileKind::Database};
}

enum class Mode { Dump, Check, Order, Person, Verify };

struct Request {
  Mode mode = Mode::Dump;
  std::string option;  // as given, for the messages; "" for a dump
  std::string record;  // the record number of --person, as given
  std::string name;
};

// Reads the arguments into the request; returns what is wrong with them, or "".
std::string parseArguments(const std::vector<std::string>& arguments, Request& request) {
  static const std::pair<const char*, Mode> kModes[] = {{"--check", Mode::Check},
                                                        {"--order", Mode::Order},
                                                        {"--person", Mode::Person},
                                                        {"--verify", Mode::Verify}};
  if (arguments.empty()) {
    return "no file given";
  }
  for (const auto& [option, mode] : kModes) {
    if (arguments[0] == option) {
      request.mode = mode;
      request.option = option;
    }
  }
  if (request.mode == Mode::Dump) {
    if (arguments.size() != 1 || arguments[0].starts_with("-")) {
      return "wrong arguments";
    }
    request.name = arguments[0];
    return "";
  }
  const size_t operands = request.mode == Mode::Person ? 2 : 1;
  if (arguments.size() == 1) {
    return request.option + (request.mode == Mode::Person   ? ": no record given"
                             : request.mode == Mode::Verify ? ": no database given"
                                                            : ": no file given");
  }
  if (arguments.size() == operands) {
    return request.option + ": no file given";
  }
  if (arguments.size() != operands + 1) {
    return "wrong arguments";
  }
  request.name = arguments.back();
  if (request.mode == Mode::Person) {
    request.record = arguments[1];
    if (request.record.empty() ||
        request.record.find_first_not_of("0123456789") != std::string::npos) {
      return "--person: RECORD is a record number, not " + quotedText(request.record);
    }
  }
  return "";
}

int usageError(std::ostream& err, const std::string& message) {
  err << "kjdump: " << message << '\n' << kDumpUsageText;
  return kDumpUsage;
}

int noSuchFile(std::ostream& err, const std::string& name) {
  err << "kjdump: " << name << ": no such file\n";
  return kDumpUsage;
}

// kjdump --verify: the old files of the database, found as kjconv finds them, each in any case
// of letters of its last path component, and the new person file named, or NAME.kjq when an
// old file or the database is named. A name text file that is missing or empty reads as empty,
// as kjconv read it, and a warning line says that every name is empty. The records of a run
// that stopped hold no ranks, which are then left out of the verification.
int verifyDatabase(const std::string& name, FileSystem& fileSystem, std::ostream& out,
                   std::ostream& err) {
  const FileName fileName = parseFileName(name);
  const std::string names[3] = {
      fileName.base + ".DA1", fileName.base + ".DA4",
      fileName.kind == FileKind::NewPersons ? name : fileName.base + ".kjq"};
  std::optional<std::string> paths[3];
  for (size_t i = 0; i < 3; ++i) {
    paths[i] = fileSystem.findFile(names[i]);
    if (!paths[i] && i != 1) {
      return noSuchFile(err, names[i]);
    }
  }
  const std::unique_ptr<File> oldPersonFile =
      fileSystem.openForReading(*paths[0], old_layout::kReadableLength);
  // A missing name text file reads as empty, as the converter reads it.
  const std::unique_ptr<File> nameTextFile =
      paths[1] ? fileSystem.openForReading(*paths[1], kReachableNameBytes)
               : std::make_unique<MissingFile>(names[1]);
  const std::unique_ptr<File> newPersonFile = fileSystem.openForReading(*paths[2]);
  out << "old      " << *paths[0] << ", " << paths[1].value_or(names[1] + " (not found)") << '\n'
      << "new      " << *paths[2] << '\n';
  if (nameTextFile->length() == 0) {
    out << "warning  " << paths[1].value_or(names[1]) << (paths[1] ? " is empty" : " was not found")
        << ": every name is empty, in the new product too; the persons are verified without "
           "names\n";
  }
  VerifyResult result = verifyConversion(*oldPersonFile, *nameTextFile, *newPersonFile);
  if (fileName.newFile == NewFile::Partial) {
    out << "ranks    not checked: the records of a run that stopped before it stored them\n";
    std::erase_if(result.differences,
                  [](const VerifyDifference& d) { return d.kind == VerifyKind::Ranks; });
    result.count(VerifyKind::Ranks) = {};
  }
  out << '\n';
  for (const std::string& line : verifyReport(result)) {
    out << line << '\n';
  }
  return result.holds() ? kDumpSound : kDumpProblems;
}

// The record number of --person, given in decimal digits, when it names a record of the file.
std::optional<int> recordNumber(const std::string& digits, int count) {
  int value = 0;
  for (const char c : digits) {
    // Anything past the highest record number names no record.
    value = std::min(value * 10 + (c - '0'), 1 << 16);
  }
  if (value < 1 || value > count) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

int runKjdump(const std::vector<std::string>& arguments, FileSystem& fileSystem, std::ostream& out,
              std::ostream& err) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    out << kDumpUsageText;
    return kDumpSound;
  }
  if (arguments.size() == 1 && (arguments[0] == "--version" || arguments[0] == "-V")) {
    out << "kjdump " KJCONV_VERSION "\n";
    return kDumpSound;
  }
  Request request;
  if (const std::string wrong = parseArguments(arguments, request); !wrong.empty()) {
    return usageError(err, wrong);
  }
  if (request.mode == Mode::Verify) {
    return verifyDatabase(request.name, fileSystem, out, err);
  }
  const FileName fileName = parseFileName(request.name);
  const bool oldFile =
      fileName.kind == FileKind::OldPersons || fileName.kind == FileKind::NameTexts;
  if (oldFile && request.mode != Mode::Dump) {
    return usageError(err, request.name + ": " + request.option +
                               " takes the converted person file (NAME, NAME.kjq, "
                               "NAME.kjq.bak or NAME.kjq.partial)");
  }
  const std::string wanted =
      fileName.kind == FileKind::Database ? request.name + ".kjq" : request.name;
  const std::optional<std::string> path = fileSystem.findFile(wanted);
  if (!path) {
    return noSuchFile(err, wanted);
  }
  const std::unique_ptr<File> file = fileSystem.openForReading(*path);
  const NewFile newFile = fileName.newFile;
  if (request.mode == Mode::Check) {
    StructureRules rules;
    rules.ranksChecked = newFile == NewFile::Complete;
    return checkNewPersonFile(*file, rules, out) == 0 ? kDumpSound : kDumpProblems;
  }
  std::optional<int> record;
  if (request.mode == Mode::Person) {
    const int count = countNewRecords(*file);
    record = recordNumber(request.record, count);
    if (!record) {
      err << "kjdump: " << *path << ": no record " << request.record
          << (count == 0 ? ": the file holds no records"
                         : ": the file holds records 1 to " + std::to_string(count))
          << '\n';
      return kDumpUsage;
    }
  }

  std::unique_ptr<File> nameFile;
  if (fileName.kind != FileKind::NameTexts) {
    if (const std::optional<std::string> namePath =
            fileSystem.findFile(parseFileName(*path).base + ".DA4")) {
      nameFile = fileSystem.openForReading(*namePath);
    }
  }
  std::vector<std::string> problems;
  if (fileName.kind == FileKind::OldPersons) {
    problems = dumpOldPersonFile(*file, nameFile.get(), out);
  } else if (fileName.kind == FileKind::NameTexts) {
    dumpNameTextFile(*file, out);
  } else if (request.mode == Mode::Person) {
    problems = dumpPerson(*file, nameFile.get(), newFile, *record, out);
  } else if (request.mode == Mode::Order) {
    problems = dumpOrder(*file, nameFile.get(), newFile, out);
  } else {
    problems = dumpNewPersonFile(*file, nameFile.get(), newFile, out);
  }
  for (const std::string& problem : problems) {
    err << "kjdump: " << *path << ": " << problem << '\n';
  }
  return problems.empty() ? kDumpSound : kDumpProblems;
}

}  // namespace kjconv
