/*
 * Turns fuzzer bytes into old database files, runs the whole conversion on them and checks what it
 * leaves. decodeInput splits the bytes, runOn plays the user at a virtual console and gathers
 * screen and files in a ConversionOutcome, and readTranscript turns the printed lines into totals
 * that are later compared with the new file. checkConversion drives all this and returns the first
 * fault as text. Its order matters: the structure check has to accept the new file before other
 * checks use its ranks and links as indexes. Storage is a template parameter, so one input can run
 * in memory and on disk.
 */
#include "fuzz/conversion_check.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "collapse/collapse_passes.h"
#include "console/files/disk_file_system.h"
#include "console/records/coding.h"
#include "index/index_tables.h"
#include "index/sort_key.h"
#include "kjconv/conversion_run.h"
#include "kjdump/check.h"
#include "kjdump/verify/verify.h"
#include "newdb/new_person_record.h"
#include "olddb/name_text_file.h"
#include "olddb/old_person_file.h"
#include "testing/converted_run.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/temporary_directory.h"
#include "testing/virtual_console.h"

namespace kjconv {

using namespace conversion_input;

namespace {

// One option byte and a two-byte length, so the person file part starts at offset 3.
constexpr size_t kHeaderLength = 3;
// Records 1 to 16 of the person file: the header and the records that are never read.
constexpr size_t kRecordsBeforePersons =
    (old_layout::kFirstPersonRecord - 1) * old_layout::kRecordLength;

// Stem of the file names and last part of the name typed at the console; the two must agree for
// the run to find its files.
const std::string kDatabaseName = "fuzz";

// Undoes the compact layout by putting zero records back between record 1 and the rest. A part of
// one record or less has no persons to move and stays as it is, so empty and cut-off headers still
// reach the converter.
Bytes expandPersonFile(std::span<const uint8_t> part, bool compact) {
  Bytes file(part.begin(), part.end());
  if (compact && part.size() > old_layout::kRecordLength) {
    // Persons start at record 17, so 15 zero records go in here and the second record of the part
    // becomes record 17.
    file.insert(file.begin() + old_layout::kRecordLength,
                kRecordsBeforePersons - old_layout::kRecordLength, uint8_t{0});
  }
  return file;
}

// Marks the message as one from the conversion check; an empty string means success, so a fault
// has to have text.
std::string fault(const std::string& what) {
  return "conversion: " + what;
}

// Gives 0 to 25 for A to Z and 26 for every other first character, so 'C' gives 2 and a digit
// gives 26. The key must not be empty, as its first character is read unchecked.
int bucketOf(std::string_view key) {
  return key[0] >= 'A' && key[0] <= 'Z' ? key[0] - 'A' : 26;
}

// The caller has already matched the prefix. atoi skips leading blanks and stops at the first
// character that is no digit, so the padded " 10 " left after a prefix gives 10.
int numberAfter(const std::string& line, const std::string& prefix) {
  return std::atoi(line.c_str() + prefix.size());
}

// Reads the totals from the screen in the order the run prints them. The two name lines after
// each collapse line are skipped: names come from the name text file and may hold any text.
void readTranscript(ConversionOutcome& outcome) {
  const std::string copiedPrefix = "Database copied; total records: ";
  const std::string blankPrefix = "Substituted blank record for deleted person in record #";
  const std::string totalPrefix = "Total database records: ";
  const std::vector<std::string>& lines = outcome.screenLines;
  size_t i = 0;
  // Copy and blank-record lines are looked for only above this heading. Without the heading i
  // reaches the end, the second loop does nothing and the run counts as not completed.
  for (; i < lines.size() && lines[i] != "Checking for pedigree collapse"; ++i) {
    if (lines[i].starts_with(copiedPrefix)) {
      outcome.copiedRecords = numberAfter(lines[i], copiedPrefix);
    } else if (lines[i].starts_with(blankPrefix)) {
      outcome.blankOldRecords.insert(numberAfter(lines[i], blankPrefix));
    }
  }
  for (; i < lines.size(); ++i) {
    if (lines[i].starts_with("Collapse #")) {
      ++outcome.collapsesReported;
      // With the loop's own step this moves three lines on, so a name that happens to read like
      // the total line is not taken for it. At the end of the screen it can carry i past the last
      // line.
      i += 2;
    } else if (lines[i].starts_with(totalPrefix)) {
      outcome.totalRecords = numberAfter(lines[i], totalPrefix);
      // Leaves i on the total line, so the completion line is searched for only from there on.
      break;
    }
  }
  // The min brings i back to the end where the jump over two name lines went beyond it; the
  // iterator would otherwise be out of range.
  outcome.completed = std::any_of(
      lines.begin() + static_cast<std::ptrdiff_t>(std::min(i, lines.size())), lines.end(),
      [](const std::string& line) { return line.starts_with("Conversion completed; "); });
}

// The fields of a person that only the record conversion sets: names, sex, events and the
// data carried over without interpretation. Repairs and the index leave them alone.
auto carriedFields(const NewPersonRecord& r) {
  // std::tie holds references and copies nothing, so the tuple must not outlive r. Comparing two
  // such tuples compares the fields pairwise.
  return std::tie(r.surnameRef, r.givenNamesRef, r.thirdNameRef, r.splitNameRef, r.splitNameRef2,
                  r.sex, r.event1Date, r.event1Ref, r.event1Spare, r.event2Date, r.event2Ref,
                  r.event2Spare, r.event3Date, r.event3Ref, r.event3Spare, r.event4Date,
                  r.event4Ref, r.event4Spare, r.auxCode, r.auxValue1, r.auxValue2);
}

// The carried fields of the new record of a live old person.
NewPersonRecord carriedFrom(const OldPersonRecord& old) {
  // Fields not set below keep their defaults. The four spare event fields are among them and are
  // compared too, so a copied record must hold the default there.
  NewPersonRecord r;
  r.surnameRef = old.surnameRef;
  r.givenNamesRef = old.givenNamesRef;
  r.thirdNameRef = old.thirdNameRef;
  r.splitNameRef = old.splitNameRef;
  // The single split name reference of the old record fills both references of the new one.
  r.splitNameRef2 = old.splitNameRef;
  // One flag bit decides: a live person without it is male, so this never expects an unset sex.
  r.sex = (old.flags & old_layout::kFemaleFlag) != 0 ? new_layout::kFemale : new_layout::kMale;
  r.event1Date = old.event1Date;
  r.event1Ref = old.event1Ref;
  r.event2Date = old.event2Date;
  r.event2Ref = old.event2Ref;
  r.event3Date = old.event3Date;
  r.event3Ref = old.event3Ref;
  r.event4Date = old.event4Date;
  r.event4Ref = old.event4Ref;
  r.auxCode = old.auxCode;
  std::copy(old.auxValue1.begin(), old.auxValue1.end(), r.auxValue1.begin());
  std::copy(old.auxValue2.begin(), old.auxValue2.end(), r.auxValue2.begin());
  return r;
}

// Record n of an old person file; the bytes beyond the end of the file read as zeros.
OldPersonRecord oldRecordAt(const Bytes& file, int number) {
  // Zeroed first, because a file that ends inside the record fills only the front of the buffer.
  OldRecordBytes bytes{};
  // Record numbers start at 1, so record 17 begins after 16 whole records.
  const size_t offset = static_cast<size_t>(number - 1) * old_layout::kRecordLength;
  for (size_t i = 0; i < bytes.size() && offset + i < file.size(); ++i) {
    bytes[i] = file[offset + i];
  }
  return decodeOldPersonRecord(bytes);
}

// Does no bounds check, unlike oldRecordAt: number must lie between 1 and the count of whole
// records. Record 3, for example, begins at byte 2 * 109 = 218.
NewPersonRecord newRecordAt(const Bytes& file, int number) {
  return decodeNewPersonRecord(std::span<const uint8_t>(
      file.data() + static_cast<size_t>(number - 1) * new_layout::kRecordLength,
      new_layout::kRecordLength));
}

// Every copied record carries its old person's data (a deleted person none), and every
// duplicate that still names the record it was split from carries that record's data.
std::string checkCarriedFields(const ConversionOutcome& outcome, const Bytes& newFile) {
  const int count = static_cast<int>(newFile.size() / new_layout::kRecordLength);
  for (int r = 1; r <= count; ++r) {
    const NewPersonRecord record = newRecordAt(newFile, r);
    // Stays at its defaults for a deleted person, which is how a blank record is expected to look.
    NewPersonRecord expected;
    std::string source;
    // Copied records come first and keep their order, so new record 4 stands for old record 4 + 17
    // - 1 = 20. copiedRecords must hold a value; checkConversion makes sure of that before the
    // call.
    if (r <= *outcome.copiedRecords) {
      const int oldNumber = r + old_layout::kFirstPersonRecord - 1;
      if (outcome.blankOldRecords.count(oldNumber) == 0) {
        expected = carriedFrom(oldRecordAt(outcome.personFileBefore, oldNumber));
      }
      source = "old record " + std::to_string(oldNumber);
    } else if (record.duplicateLink < 0) {
      // A negative link names the source record: -5 means record 5. The structure check has
      // already confirmed that the link is in range.
      expected = newRecordAt(newFile, -record.duplicateLink);
      source = "record " + std::to_string(-record.duplicateLink);
    } else {
      // Past the copied records, a link that is not negative names no source to compare with.
      continue;
    }
    if (carriedFields(record) != carriedFields(expected)) {
      return "record " + std::to_string(r) + " does not carry the data of " + source;
    }
  }
  return "";
}

// The database files as the input describes them.
struct OldFiles {
  // Kept beside the files because runOn still needs the bits for the extensions, the terminal and
  // the answer.
  uint8_t options = 0;
  Bytes personFile;
  std::optional<Bytes> nameFile;
};

// Accepts any bytes: lengths are clamped instead of rejected, so each input gives some database.
// Ten bytes with a declared length of 4 give a person part of 4 and a name part of 3; with a
// declared length of 500 the person part takes all 7 and the name file is empty.
OldFiles decodeInput(std::span<const uint8_t> input) {
  input = input.first(std::min(input.size(), kMaxInputLength));
  OldFiles old;
  old.options = input.empty() ? 0 : input[0];
  // An input too short to hold the length field declares 0.
  const size_t declared = input.size() >= kHeaderLength ? decodeUint16(input, 1) : 0;
  const std::span<const uint8_t> rest = input.subspan(std::min(input.size(), kHeaderLength));
  const std::span<const uint8_t> personPart = rest.first(std::min(declared, rest.size()));
  // Starts at the clamped size, not the declared one, which may lie beyond the end of rest.
  const std::span<const uint8_t> namePart = rest.subspan(personPart.size());
  old.personFile = expandPersonFile(personPart, (old.options & kCompactPersonFile) != 0);
  // No name file and an empty name file are different cases: without the option bit the file
  // exists even with no bytes left for it.
  if ((old.options & kNoNameFile) == 0) {
    old.nameFile = Bytes(namePart.begin(), namePart.end());
  }
  return old;
}

// The files of a run in memory.
struct InMemory {
  // A run that mirrors one on disk gets the same folder path here; a plain run uses bare file
  // names and needs no folder.
  explicit InMemory(const std::string& directory) {
    if (!directory.empty()) {
      fileSystem.addDirectory(directory + "/");
    }
  }
  void add(const std::string& path, const Bytes& bytes) { fileSystem.addFile(path, bytes); }
  bool exists(const std::string& path) const { return fileSystem.exists(path); }
  Bytes contents(const std::string& path) const { return fileSystem.contents(path); }

  MemoryFileSystem fileSystem;
};

// The files of a run in a folder on disk.
struct OnDisk {
  // Takes the folder only to match the constructor of InMemory. The caller's temporary directory
  // already exists and must outlive this object.
  explicit OnDisk(const std::string&) {}
  void add(const std::string& path, const Bytes& bytes) { writeWholeFile(path, bytes); }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }
  Bytes contents(const std::string& path) const {
    // The run may remove a file, so a missing one reads as empty instead of being opened.
    return exists(path) ? readWholeFile(path) : Bytes{};
  }

  DiskFileSystem fileSystem;
};

// Runs the conversion of the database `directory`/fuzz (or fuzz, for no directory).
template <class Files>
ConversionOutcome runOn(const OldFiles& old, const std::string& directory) {
  // Typed as the database name and also used as the start of each path, so a folder shows up in
  // both.
  const std::string base = directory.empty() ? kDatabaseName : directory + "/" + kDatabaseName;
  const bool lowerCase = (old.options & kLowerCaseExtensions) != 0;
  const std::string personPath = base + (lowerCase ? ".da1" : ".DA1");
  const std::string namePath = base + (lowerCase ? ".da4" : ".DA4");
  Files files(directory);
  ConversionOutcome outcome;
  outcome.personFileBefore = old.personFile;
  outcome.nameFileBefore = old.nameFile;
  files.add(personPath, old.personFile);
  if (old.nameFile) {
    files.add(namePath, *old.nameFile);
  }

  VirtualConsole console(VirtualConsole::Options{.terminal = (old.options & kTerminal) != 0});
  // Both answers are typed ahead of the run, so they must stand in the order of its questions: the
  // name, then the confirmation.
  console.type(base);
  console.type((old.options & kCancel) != 0 ? "n" : "y");
  // Fixed readings keep anything timed the same from run to run; sameRun compares whole screen
  // lines.
  FixedClock clock({100.0f, 187.5f});
  outcome.status = conversionRun(console, files.fileSystem, clock);

  outcome.screenLines = console.lines();
  // Needs screenLines filled in first, as it reads nothing else.
  readTranscript(outcome);
  outcome.personFileAfter = files.contents(personPath);
  // When nothing is left under the given name, the upper-case name is tried, so that a name file
  // the run itself put there is seen as well.
  outcome.nameFileAfter = files.contents(files.exists(namePath) ? namePath : base + ".DA4");
  if (const std::string newPath = base + ".kjq"; files.exists(newPath)) {
    outcome.newPersonFile = files.contents(newPath);
  }
  return outcome;
}

// The collapse phase made again on the old files, once with the passes that resume and once
// with plain passes: both must print the same lines, report the same repairs with the same
// ways from record 1, stop alike and leave the same records and link tables.
std::string checkResumingPasses(const OldFiles& old) {
  // Each variant gets its own converted copy, since the phase changes links and adds records;
  // sharing one would start the second variant from the repairs of the first.
  ConvertedRun resuming(old.personFile, old.nameFile);
  ConvertedRun plain(old.personFile, old.nameFile);
  const CollapseResult a = runCollapsePasses(resuming.collapseInputs());
  const CollapseResult b = runPlainCollapsePasses(plain.collapseInputs());
  if (a.stop != b.stop || a.recordCount != b.recordCount ||
      resuming.phaseTranscript() != plain.phaseTranscript() ||
      resuming.repairs() != plain.repairs() || resuming.records() != plain.records() ||
      !sameLinks(resuming.links(), plain.links())) {
    return "the collapse passes that resume differ from plain passes";
  }
  return "";
}

// The heading is matched as a whole line and is the same text that readTranscript stops at, so the
// two have to change together. A cancelled run never gets this far and has no phase to repeat.
bool reachedCollapsePhase(const ConversionOutcome& outcome) {
  return std::find(outcome.screenLines.begin(), outcome.screenLines.end(),
                   "Checking for pedigree collapse") != outcome.screenLines.end();
}

// Leaves out the totals and the completed flag, which follow from the screen lines, and the files
// from before the run, which come from the same input.
bool sameRun(const ConversionOutcome& a, const ConversionOutcome& b) {
  return a.status == b.status && a.screenLines == b.screenLines &&
         a.personFileAfter == b.personFileAfter && a.nameFileAfter == b.nameFileAfter &&
         a.newPersonFile == b.newPersonFile;
}

// The first difference that kjdump --verify finds between the old files of a completed run and
// its new person file, or "".
std::string checkVerified(const ConversionOutcome& outcome) {
  MemoryFileSystem files;
  files.addFile("verify.DA1", outcome.personFileBefore);
  // Uses the name file from after the run: it is there even when the database had none, and
  // checkConversion has by then found it equal to the input's.
  files.addFile("verify.DA4", outcome.nameFileAfter);
  files.addFile("verify.kjq", *outcome.newPersonFile);
  const VerifyResult result =
      verifyConversion(*files.openForReading("verify.DA1", old_layout::kReadableLength),
                       *files.openForReading("verify.DA4"), *files.openForReading("verify.kjq"));
  return result.holds() ? "" : "verify: " + result.differences.front().text;
}

}  // namespace

// In compact form records 2 to 16 are dropped whatever they hold, and expandPersonFile later puts
// zeros in their place.
Bytes encodeConversionInput(uint8_t options, const Bytes& personFile, const Bytes& nameFile) {
  Bytes part = personFile;
  if ((options & kCompactPersonFile) != 0 && part.size() > kRecordsBeforePersons) {
    part.erase(part.begin() + old_layout::kRecordLength, part.begin() + kRecordsBeforePersons);
  }
  Bytes input(kHeaderLength + part.size() + nameFile.size(), 0);
  input[0] = options;
  // The field has 16 bits, so the part must stay below 65536 bytes; decodeInput also reads no more
  // than kMaxInputLength bytes of the whole input.
  encodeUint16(input, 1, static_cast<uint16_t>(part.size()));
  const auto partStart = input.begin() + static_cast<std::ptrdiff_t>(kHeaderLength);
  std::copy(part.begin(), part.end(), partStart);
  std::copy(nameFile.begin(), nameFile.end(), partStart + static_cast<std::ptrdiff_t>(part.size()));
  return input;
}

// The kOnDisk bit has no effect here; only checkConversion makes the second run.
ConversionOutcome runConversionInput(std::span<const uint8_t> input) {
  return runOn<InMemory>(decodeInput(input), "");
}

std::string checkConvertedStructure(const Bytes& file) {
  MemoryFileSystem files;
  files.addFile("check.kjq", file);
  // A damaged old file may give one-sided spouses, which the converter keeps.
  const std::vector<std::string> problems = structureProblems(
      *files.openForReading("check.kjq"),
      {.pairsNameEachOther = false, .sexChecked = true, .firstProblemOnly = true});
  return problems.empty() ? "" : problems.front();
}

std::string checkIndexOrder(const Bytes& newPersonFile, const Bytes& nameFile) {
  MemoryFileSystem files;
  files.addFile("check.kjq", newPersonFile);
  files.addFile("check.DA4", nameFile);
  const NameTextFile names = loadNameTextFile(*files.openForReading("check.DA4"));
  const std::unique_ptr<File> file = files.openForReading("check.kjq");
  const int count = countNewRecords(*file);
  const IndexTables tables = fillIndexTables(*file, count);
  // Ranks and record numbers both start at 1, so slot 0 stays unused.
  std::vector<int> byRank(static_cast<size_t>(count) + 1, 0);
  for (int r = 1; r <= count; ++r) {
    // Inverts the ranks: records 1 and 2 with ranks 2 and 1 give byRank[1] = 2 and byRank[2] = 1.
    // The rank is used as an index unchecked, hence the need for sound ranks.
    byRank[static_cast<size_t>(readNewRecord(*file, r).indexRank)] = r;
  }
  const SortKeys keys = buildSortKeys(tables, names, count);
  // Comparing neighbours is enough to prove the whole order. Files of no or one record have no
  // pair and pass.
  for (int rank = 2; rank <= count; ++rank) {
    const std::string_view before = sortKey(keys, byRank[rank - 1]);
    const std::string_view key = sortKey(keys, byRank[rank]);
    // The bucket decides first, because a key starting with a digit sorts below 'A' by bytes but
    // belongs after the Z keys. Equal keys pass in either order.
    if (bucketOf(before) > bucketOf(key) ||
        (bucketOf(before) == bucketOf(key) && before.compare(key) > 0)) {
      return "record " + std::to_string(byRank[rank]) + " of rank " + std::to_string(rank) +
             " sorts before the record of rank " + std::to_string(rank - 1);
    }
  }
  return "";
}

std::string checkConversion(std::span<const uint8_t> input) {
  // Declared outside the try block because the checks after it read it. Only what is thrown inside
  // the block becomes fault text.
  ConversionOutcome outcome;
  try {
    const OldFiles old = decodeInput(input);
    if ((old.options & kOnDisk) == 0) {
      outcome = runOn<InMemory>(old, "");
    } else {
      const TemporaryDirectory folder;
      // The run in memory gets the path of the real folder, so that the typed name and any line
      // showing it match the disk run. Its outcome is also the one the later checks use.
      outcome = runOn<InMemory>(old, folder.path());
      if (!sameRun(runOn<OnDisk>(old, folder.path()), outcome)) {
        return fault("the run on disk differs from the run in memory");
      }
    }
    if (reachedCollapsePhase(outcome)) {
      if (std::string passes = checkResumingPasses(old); !passes.empty()) {
        return fault(passes);
      }
    }
  } catch (const std::exception& e) {
    return fault(std::string("exception: ") + e.what());
  }
  // A cancelled run ends with the completed status too, so this alone does not tell whether a new
  // file exists.
  if (outcome.status != kExitCompleted && outcome.status != kExitIncomplete) {
    return fault("exit status " + std::to_string(outcome.status));
  }
  for (const std::string& line : outcome.screenLines) {
    if (line.size() > static_cast<size_t>(kScreenWidth)) {
      return fault("screen line of " + std::to_string(line.size()) + " columns");
    }
  }
  // An empty person file is removed when it is found; any other is only read.
  if (!outcome.personFileBefore.empty() && outcome.personFileAfter != outcome.personFileBefore) {
    return fault("the .DA1 file changed");
  }
  // A database without a name file must end with none or an empty one.
  if (outcome.nameFileAfter != outcome.nameFileBefore.value_or(Bytes{})) {
    return fault("the .DA4 file changed");
  }
  // The completion line must appear exactly when the status is kExitCompleted and a new file
  // exists. A cancelled run has the status but no file, so the line would be a fault there.
  if (outcome.completed != (outcome.status == kExitCompleted && outcome.newPersonFile)) {
    return fault("exit status " + std::to_string(outcome.status) +
                 (outcome.completed ? " after" : " without") + " the completion line");
  }
  // A new file left by a run that stopped early is not judged.
  if (!outcome.completed) {
    return "";
  }
  const Bytes& newFile = *outcome.newPersonFile;
  if (std::string structure = checkConvertedStructure(newFile); !structure.empty()) {
    return fault(structure);
  }
  const int count = static_cast<int>(newFile.size() / new_layout::kRecordLength);
  // Three counts must agree: for the cousin marriage seed 9 copied and 1 collapse give a total of
  // 10, and the file holds 10 records. A -1 in the message stands for a line that was never
  // printed.
  if (!outcome.copiedRecords || !outcome.totalRecords ||
      *outcome.totalRecords != *outcome.copiedRecords + outcome.collapsesReported ||
      *outcome.totalRecords != count) {
    return fault("a new person file of " + std::to_string(count) + " records after " +
                 std::to_string(outcome.copiedRecords.value_or(-1)) + " copied, " +
                 std::to_string(outcome.collapsesReported) + " collapses and a total of " +
                 std::to_string(outcome.totalRecords.value_or(-1)));
  }
  if (std::string carried = checkCarriedFields(outcome, newFile); !carried.empty()) {
    return fault(carried);
  }
  if (std::string order = checkIndexOrder(newFile, outcome.nameFileAfter); !order.empty()) {
    return fault(order);
  }
  if (std::string verified = checkVerified(outcome); !verified.empty()) {
    return fault(verified);
  }
  return "";
}

}  // namespace kjconv
