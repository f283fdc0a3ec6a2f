/*
 * Takes an old database to the point where the collapse phase begins, and offers a plain form of
 * that phase to compare against. Both constructors set up the in-memory files and the deleted
 * marks, then call convert, which builds the link tables and records and notes where the console
 * output of the next phase starts. The plain passes work on the records handed over in
 * CollapseInputs, repeating whole passes until one repairs nothing. The remaining helpers compare,
 * replace and print link fields.
 */
#include "testing/converted_run.h"

#include <iomanip>

#include "collapse/traversal.h"
#include "console/screen/number_format.h"
#include "newdb/record_conversion.h"
#include "olddb/old_person_file.h"

namespace kjconv {

ConvertedRun::ConvertedRun(const OldDatabase& database) {
  database.install(files_, "db");
  oldPersonFile_ = files_.openForReading("db.DA1");
  names_ = loadNameTextFile(*files_.openForReading("db.DA4"));
  const auto lastRecord = static_cast<int16_t>(countPersonRecords(*oldPersonFile_));
  // Indexed by record number, with element 0 unused: 20 records need 21 marks. A deleted person is
  // marked -1.
  deletedMark_.assign(static_cast<size_t>(lastRecord) + 1, 0);
  for (const int r : database.deletedRecords()) {
    deletedMark_[static_cast<size_t>(r)] = -1;
  }
  convert(lastRecord);
}

ConvertedRun::ConvertedRun(const Bytes& personFile, const std::optional<Bytes>& nameFile) {
  files_.addFile("db.DA1", personFile);
  if (nameFile) {
    files_.addFile("db.DA4", *nameFile);
    names_ = loadNameTextFile(*files_.openForReading("db.DA4", kReachableNameBytes));
  }
  oldPersonFile_ = files_.openForReading("db.DA1", old_layout::kReadableLength);
  const auto lastRecord = static_cast<int16_t>(countPersonRecords(*oldPersonFile_));
  deletedMark_.assign(static_cast<size_t>(lastRecord) + 1, 0);
  OldRecordBytes headerBytes;
  readRecord(*oldPersonFile_, 1, headerBytes);
  const OldHeader header = decodeOldHeader(headerBytes);
  // Must come before convert, which hands the marks to the records. What the walk prints stays out
  // of phaseTranscript, since convert sets phaseStart_ afterwards.
  walkDeletedChain(*oldPersonFile_, header, interpretHeader(header, console_), lastRecord,
                   deletedMark_, console_);
  convert(lastRecord);
}

void ConvertedRun::convert(int16_t lastRecord) {
  links_ = createLinkTables(linkTableLength(lastRecord));
  records_.emplace(OldPersons{*oldPersonFile_, lastRecord, deletedMark_}, links_);
  convertAllRecords(*records_, names_, console_);
  // Every line of the conversion is ended, so the next phase starts on a line of its own.
  phaseStart_ = static_cast<size_t>(console_.cursorRow() - 1);
}

std::string ConvertedRun::phaseTranscript() const {
  const std::vector<std::string>& lines = console_.lines();
  std::string text;
  for (size_t i = phaseStart_; i < lines.size(); ++i) {
    if (i > phaseStart_) {
      text += '\n';
    }
    text += lines[i];
  }
  return text;
}

std::vector<NewPersonRecord> ConvertedRun::records() {
  std::vector<NewPersonRecord> all(1);
  for (int16_t k = 1; k <= records_->count; ++k) {
    all.push_back(heldRecord(*records_, k));
  }
  return all;
}

void preparePass(CollapsePhase& phase) {
  phase.collapseRepaired = false;
  startFreshMarks(phase);
}

CollapseResult runPlainCollapsePasses(const CollapseInputs& inputs, int nestingLimit) {
  inputs.console.printLine("Checking for pedigree collapse");
  inputs.console.endLine();
  CollapsePhase phase(inputs, nestingLimit);
  // A repair may change what a walk finds, so a pass that repaired something is followed by
  // another from record 1. A stop returns at once, before the total is printed. nextRecordNumber
  // is one past the last record: 8 gives a count of 7.
  do {
    preparePass(phase);
    visitPerson(phase, 1, LinkKind::Start);
    if (phase.stop != CollapseStop::None) {
      return {phase.stop, static_cast<int16_t>(phase.nextRecordNumber - 1)};
    }
  } while (phase.collapseRepaired);
  const auto count = static_cast<int16_t>(phase.nextRecordNumber - 1);
  inputs.console.print("Total database records: ");
  inputs.console.print(freeFormat(count));
  inputs.console.endLine();
  return {CollapseStop::None, count};
}

bool sameLinks(const LinkTables& a, const LinkTables& b) {
  for (size_t t = 0; t < kLinkTableCount; ++t) {
    if (linkTable(a, static_cast<LinkTable>(t)) != linkTable(b, static_cast<LinkTable>(t))) {
      return false;
    }
  }
  return true;
}

LinkFields linkFields(const NewPersonRecord& record) {
  // Filled by position: the order must be that of the members of LinkFields, and as all are
  // int16_t the compiler would not notice a swap.
  return {record.father,  record.spouse,     record.firstMarriage, record.otherMarriage,
          record.sibling, record.firstChild, record.duplicateLink};
}

NewPersonRecord withLinks(NewPersonRecord record, const LinkFields& links) {
  record.father = links.father;
  record.spouse = links.spouse;
  record.firstMarriage = links.firstMarriage;
  record.otherMarriage = links.otherMarriage;
  record.sibling = links.sibling;
  record.firstChild = links.firstChild;
  record.duplicateLink = links.duplicateLink;
  return record;
}

void PrintTo(const LinkFields& links, std::ostream* out) {
  *out << "{father " << links.father << ", spouse " << links.spouse << ", firstMarriage "
       << links.firstMarriage << ", otherMarriage " << links.otherMarriage << ", sibling "
       << links.sibling << ", firstChild " << links.firstChild << ", duplicateLink "
       << links.duplicateLink << "}";
}

void PrintTo(const NewPersonRecord& record, std::ostream* out) {
  PrintTo(linkFields(record), out);
  *out << " bytes";
  // Byte 10 prints as 0a: the cast keeps it from printing as a character, and setw holds for one
  // value only, so it is set each time.
  for (uint8_t byte : encodeNewPersonRecord(record)) {
    *out << ' ' << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte);
  }
  *out << std::dec;
}

}  // namespace kjconv
