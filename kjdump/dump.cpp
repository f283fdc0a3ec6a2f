#include "kjdump/dump.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>

#include "index/index_tables.h"
#include "kjdump/collecting_console.h"
#include "kjdump/shown_text.h"
#include "newdb/new_person_record.h"
#include "olddb/name_text_file.h"
#include "olddb/old_person_file.h"

namespace kjconv {

namespace {

// Item and record numbers are 16-bit: nothing past this number can be named.
constexpr int64_t kHighestNumber = std::numeric_limits<int16_t>::max();

std::string withoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void headerLine(std::ostream& out, const char* label, const std::string& text) {
  out << formatted("%-9s", label) << text << '\n';
}

// The length line of the header. The old files may end in a unit cut short (an old person
// record reads as zeros beyond the end, a name block just ends); in the new person file, which
// holds whole records only, that is a problem.
void describeLength(std::ostream& out, int64_t length, int64_t unit, const char* unitName,
                    std::vector<std::string>* problems) {
  const int64_t whole = length / unit;
  const int64_t over = length % unit;
  std::string text = formatted("%lld bytes: %lld %s%s of %lld bytes",
                               static_cast<long long>(length), static_cast<long long>(whole),
                               unitName, whole == 1 ? "" : "s", static_cast<long long>(unit));
  if (over != 0) {
    text += formatted(" and %lld bytes over: %s %lld is cut short", static_cast<long long>(over),
                      unitName, static_cast<long long>(whole + 1));
    if (problems) {
      problems->push_back(formatted(
          "length %lld bytes is not a whole number of %lld-byte %ss: %s %lld holds only %lld bytes",
          static_cast<long long>(length), static_cast<long long>(unit), unitName, unitName,
          static_cast<long long>(whole + 1), static_cast<long long>(over)));
    }
  }
  headerLine(out, "length", text);
}

void describeNames(std::ostream& out, File* nameFile) {
  headerLine(out, "names",
             nameFile ? nameFile->path() : "no .DA4 file beside it: name items are not resolved");
}

void showProblems(std::ostream& out, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) {
    headerLine(out, "problem", problem);
  }
}

std::string hexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    if (!text.empty()) {
      text.push_back(' ');
    }
    text += formatted("%02X", byte);
  }
  return text;
}

// The widest line of a dump.
constexpr size_t kLineWidth = 80;
// The name column of the alphabetical list, which fills its lines to 80 columns.
constexpr int kOrderNameWidth = 51;

// The text, cut to `width` columns and ended by "..." when it is wider.
std::string fitted(const std::string& text, size_t width) {
  return text.size() <= width ? text : text.substr(0, width - 3) + "...";
}

// How a field's value is shown, and what it means where that helps.
struct FieldText {
  std::string value;
  std::string note;
};

// Writes the lines of one record, each beginning with the record number.
class RecordLines {
 public:
  RecordLines(std::ostream& out, int number) : out_(out), number_(number) {}

  void line(const std::string& text) {
    out_ << formatted("%5d  ", number_) << withoutTrailingBlanks(text) << '\n';
  }

  // One field: its offset, name and value, then the note as far as the line has room.
  void field(size_t offset, const char* name, const FieldText& text) {
    std::string shown = formatted("%3zu  %-15s %14s", offset, name, text.value.c_str());
    if (!text.note.empty()) {
      shown += "  ";
      shown += fitted(text.note, kLineWidth - kNumberWidth - shown.size());
    }
    line(shown);
  }

 private:
  static constexpr size_t kNumberWidth = 7;  // the record number and two blanks

  std::ostream& out_;
  int number_;
};

std::string sexText(uint8_t sex) {
  if (sex == new_layout::kMale || sex == new_layout::kFemale) {
    return std::string(1, static_cast<char>(sex));
  }
  return sex == 0 ? "-" : formatted("0x%02X", sex);
}

// The persons that the record pointers of a file can name, for the note beside each pointer:
// the person's name, and in the old file first the new number the pointer becomes.
class PointedPersons {
 public:
  PointedPersons() = default;

  // Old records 17 to lastRecord become new records 1 to lastRecord - 16; the conversion
  // clears any other pointer but 0. `records` and `deletedMark` are by old record number.
  static PointedPersons forOldFile(const std::vector<OldPersonRecord>& records,
                                   const std::vector<int16_t>& deletedMark,
                                   const std::optional<NameTextFile>& names, int lastRecord) {
    PointedPersons persons(
        old_layout::kFirstPersonRecord, lastRecord,
        formatted("outside %d to %d: cleared", old_layout::kFirstPersonRecord, lastRecord));
    for (int r = old_layout::kFirstPersonRecord; r <= lastRecord; ++r) {
      const OldPersonRecord& record = records[static_cast<size_t>(r)];
      const std::string name = deletedMark[static_cast<size_t>(r)] == -1 ? "deleted"
                               : names ? personName(*names, record.givenNamesRef, record.surnameRef)
                                       : "";
      persons.names_.push_back(name);
      persons.notes_.push_back(formatted("new %d", r - old_layout::kFirstPersonRecord + 1) +
                               (name.empty() ? "" : ": " + name));
    }
    return persons;
  }

  // `records` holds records 1 to count at their numbers.
  static PointedPersons forNewFile(const std::vector<NewPersonRecord>& records,
                                   const std::optional<NameTextFile>& names) {
    PointedPersons persons(1, static_cast<int>(records.size()) - 1, "no such record");
    for (size_t r = 1; r < records.size(); ++r) {
      const NewPersonRecord& record = records[r];
      const std::string name = record.sex == 0 ? "a blank record"
                               : names ? personName(*names, record.givenNamesRef, record.surnameRef)
                                       : "";
      persons.names_.push_back(name);
      persons.notes_.push_back(name);
    }
    return persons;
  }

  // Whether the pointer names a person record of the file.
  bool canName(int16_t pointer) const { return pointer >= first_ && pointer <= last_; }

  std::string note(int16_t pointer) const {
    if (pointer == 0) {
      return "";
    }
    return canName(pointer) ? notes_[static_cast<size_t>(pointer - first_)] : outside_;
  }

  // The note beside a duplicate link: the duplicate of a split person, or the person that a
  // duplicate stands for, negated.
  std::string duplicateNote(int16_t link) const {
    if (link == 0) {
      return "";
    }
    const int16_t record = static_cast<int16_t>(link > 0 ? link : -link);
    if (!canName(record)) {
      return outside_;
    }
    const std::string& name = names_[static_cast<size_t>(record - first_)];
    if (name.empty()) {
      return link > 0 ? formatted("its duplicate is record %d", record)
                      : formatted("duplicate of record %d", record);
    }
    return link > 0 ? "duplicate: " + name : "duplicate of " + name;
  }

 private:
  PointedPersons(int first, int last, std::string outside)
      : first_(first), last_(last), outside_(std::move(outside)) {}

  int first_ = 1;
  int last_ = 0;
  std::string outside_;
  std::vector<std::string> names_;  // from record first_ on
  std::vector<std::string> notes_;  // from record first_ on
};

// The text of each kind of field. Name items show their text when there is a name text file.
class FieldTexts {
 public:
  FieldTexts(const std::optional<NameTextFile>& names, const PointedPersons& persons)
      : names_(names), persons_(persons) {}

  FieldText operator()(FieldKind kind, int16_t value) const {
    switch (kind) {
      case FieldKind::NameItem:
        return {formatted("%d", value), names_ ? quotedText(readItem(*names_, value)) : ""};
      case FieldKind::Pointer:
        return {formatted("%d", value), persons_.note(value)};
      case FieldKind::DuplicateLink:
        return {formatted("%d", value), persons_.duplicateNote(value)};
      default:
        return {formatted("%d", value), ""};
    }
  }

  FieldText operator()(FieldKind kind, uint8_t value) const {
    switch (kind) {
      case FieldKind::Sex:
        return {sexText(value), ""};
      case FieldKind::Flags:
        // The converter takes every record without the female bit for a man's.
        return {formatted("0x%02X", value),
                std::string((value & old_layout::kFemaleFlag) != 0 ? "female" : "male") +
                    ((value & old_layout::kSpouseBits) != 0 ? ", spouse recorded" : "")};
      default:
        return {formatted("%02X", value), ""};
    }
  }

  FieldText operator()(FieldKind, uint32_t value) const { return {formatted("%u", value), ""}; }

  template <size_t N>
  FieldText operator()(FieldKind, const std::array<uint8_t, N>& bytes) const {
    return {hexBytes(bytes), ""};
  }

  FieldText operator()(FieldKind, const SpareWords& words) const {
    return {formatted("%d %d %d", words[0], words[1], words[2]), ""};
  }

  const PointedPersons& persons() const { return persons_; }

 private:
  const std::optional<NameTextFile>& names_;
  const PointedPersons& persons_;
};

// One line for each field of the list, in its order. `extraNote(field)` gives a note for a
// field that has none of its own, or "".
template <class Record, class Fields, class ExtraNote>
void writeFields(RecordLines& lines, const Fields& fields, const Record& record,
                 const FieldTexts& texts, const ExtraNote& extraNote) {
  forEachField(fields, [&](const auto& field) {
    FieldText text = texts(field.kind, record.*field.member);
    if (text.note.empty()) {
      text.note = extraNote(field);
    }
    lines.field(field.offset, field.name, text);
  });
}

// The year key that the index takes from event1Date, shown beside that field.
template <class Record>
std::string yearKeyNote(const Record& record, const auto& field) {
  return isField(field, &Record::event1Date) ? formatted("yearKey %d", yearKey(record.event1Date))
                                             : std::string();
}

void dumpOldRecord(std::ostream& out, int number, const OldPersonRecord& r, bool deleted,
                   const FieldTexts& texts) {
  RecordLines lines(out, number);
  const int newNumber = number - old_layout::kFirstPersonRecord + 1;
  lines.line(deleted ? formatted("deleted: becomes blank new record %d", newNumber)
                     : formatted("becomes new record %d", newNumber));
  // In a married woman's record coupleWordB points to the couple's first child.
  const bool wife = !deleted && (r.flags & old_layout::kFemaleFlag) != 0 &&
                    (r.flags & old_layout::kSpouseBits) != 0 && texts.persons().canName(r.spouse);
  writeFields(lines, old_layout::kPersonFields, r, texts, [&](const auto& field) {
    if (wife && r.coupleWordB != 0 && isField(field, &OldPersonRecord::coupleWordB)) {
      return "first child, " + texts.persons().note(r.coupleWordB);
    }
    return yearKeyNote(r, field);
  });
  out << '\n';
}

void dumpNewRecord(std::ostream& out, int number, const NewPersonRecord& r,
                   const FieldTexts& texts) {
  RecordLines lines(out, number);
  writeFields(lines, new_layout::kFields, r, texts,
              [&](const auto& field) { return yearKeyNote(r, field); });
  out << '\n';
}

// The header of a new person file's dump: its name, length, name text file and whether it
// holds ranks, without its problems and the empty line after it. Returns the problems: a length
// that is not a whole number of records, more records than record numbers can name.
std::vector<std::string> describeNewPersonFile(File& personFile, File* nameFile, NewFile kind,
                                               std::ostream& out) {
  std::vector<std::string> problems;
  headerLine(out, "file", personFile.path());
  describeLength(out, personFile.length(), new_layout::kRecordLength, "record", &problems);
  const int count = countNewRecords(personFile);
  if (count > kHighestNumber) {
    problems.push_back(
        formatted("%d records, more than the 32767 that record numbers can name", count));
  }
  describeNames(out, nameFile);
  if (kind == NewFile::Partial) {
    headerLine(out, "ranks", "none: the records of a run that stopped before it stored them");
  }
  return problems;
}

// A person in the alphabetical list: surname first, as the order takes the names.
std::string orderName(const std::optional<NameTextFile>& names, const NewPersonRecord& record) {
  if (!names) {
    return "";
  }
  const std::string surname = readItem(*names, record.surnameRef);
  const std::string given = readItem(*names, record.givenNamesRef);
  if (surname.empty() && given.empty()) {
    return "(no name)";
  }
  return printableText((surname.empty() ? "(no surname)" : surname) +
                       (given.empty() ? "" : ", " + given));
}

}  // namespace

std::vector<std::string> dumpOldPersonFile(File& personFile, File* nameFile, std::ostream& out) {
  std::vector<std::string> problems;
  headerLine(out, "file", personFile.path());
  describeLength(out, personFile.length(), old_layout::kRecordLength, "record", nullptr);

  OldRecordBytes headerBytes;
  readRecord(personFile, 1, headerBytes);
  const OldHeader header = decodeOldHeader(headerBytes);
  CollectingConsole versionReport;
  const int16_t effectiveVersion = interpretHeader(header, versionReport);
  headerLine(out, "version", versionReport.lines().front());

  const long lastRecord = countPersonRecords(personFile);
  const bool refused =
      lastRecord < old_layout::kFirstPersonRecord || lastRecord > old_layout::kLargestFile;
  std::vector<int16_t> deletedMark;
  if (!refused) {
    deletedMark.assign(static_cast<size_t>(lastRecord) + 1, 0);
    CollectingConsole chainReport;
    walkDeletedChain(personFile, header, effectiveVersion, static_cast<int16_t>(lastRecord),
                     deletedMark, chainReport);
    const char* label = "deleted";
    for (const std::string& line : chainReport.lines()) {
      if (!line.empty()) {
        headerLine(out, label, line);
        label = "";
      }
    }
  }

  std::string records = formatted("last person record %ld", lastRecord);
  if (refused) {
    problems.push_back(lastRecord < old_layout::kFirstPersonRecord
                           ? "no person records (they start at record 17): nothing to convert"
                           : "more than 32767 records: too large to convert");
  } else {
    const long persons = lastRecord - old_layout::kFirstPersonRecord + 1;
    records += formatted(": persons 17 to %ld, %ld record%s", lastRecord, persons,
                         persons == 1 ? "" : "s");
  }
  headerLine(out, "records", records);
  describeNames(out, nameFile);
  showProblems(out, problems);
  out << '\n';

  const std::optional<NameTextFile> names = loadNames(nameFile);
  std::vector<OldPersonRecord> persons;
  PointedPersons pointed;
  if (!refused) {
    persons.resize(static_cast<size_t>(lastRecord) + 1);
    for (int r = old_layout::kFirstPersonRecord; r <= lastRecord; ++r) {
      persons[static_cast<size_t>(r)] = readOldRecord(personFile, r);
    }
    pointed = PointedPersons::forOldFile(persons, deletedMark, names, static_cast<int>(lastRecord));
  }
  const FieldTexts texts(names, pointed);
  RecordLines headerRecord(out, 1);
  writeFields(headerRecord, old_layout::kHeaderFields, header, texts, [&](const auto& field) {
    return isField(field, &OldHeader::formatVersion) && effectiveVersion != header.formatVersion
               ? formatted("read as %d", effectiveVersion)
               : std::string();
  });
  out << '\n';
  if (refused) {
    return problems;
  }
  for (int r = old_layout::kFirstPersonRecord; r <= lastRecord; ++r) {
    dumpOldRecord(out, r, persons[static_cast<size_t>(r)],
                  deletedMark[static_cast<size_t>(r)] == -1, texts);
  }
  return problems;
}

void dumpNameTextFile(File& nameFile, std::ostream& out) {
  headerLine(out, "file", nameFile.path());
  const int64_t length = nameFile.length();
  describeLength(out, length, kNameBlockLength, "block", nullptr);
  const int64_t blocks = (length + kNameBlockLength - 1) / kNameBlockLength;
  if (blocks > kHighestNumber) {
    headerLine(
        out, "blocks",
        formatted("%lld to %lld lie beyond the highest item number and are not shown",
                  static_cast<long long>(kHighestNumber + 1), static_cast<long long>(blocks)));
  }
  out << '\n';

  const NameTextFile names = loadNameTextFile(nameFile);
  out << "block  bytes                          letters     item\n";
  for (int64_t block = 1; block <= std::min(blocks, kHighestNumber); ++block) {
    std::array<uint8_t, kNameBlockLength> bytes{};
    const size_t got = nameFile.read((block - 1) * kNameBlockLength, bytes);
    const std::span<const uint8_t> present(bytes.data(), got);
    // The letters as the reader takes them, with the flag bit cleared.
    std::string letters;
    for (const uint8_t byte : present) {
      const char c = static_cast<char>(byte & 0x7F);
      letters.push_back(c >= 0x20 && c <= 0x7E ? c : '.');
    }
    const std::string shown = formatted("%5lld  %-29s  %-10s  ", static_cast<long long>(block),
                                        hexBytes(present).c_str(), letters.c_str());
    out << shown
        << fitted(quotedText(readItem(names, static_cast<int16_t>(block))),
                  kLineWidth - shown.size())
        << '\n';
  }
}

std::vector<std::string> writeNewFileHeader(File& personFile, File* nameFile, NewFile kind,
                                            std::ostream& out) {
  const std::vector<std::string> problems = describeNewPersonFile(personFile, nameFile, kind, out);
  showProblems(out, problems);
  out << '\n';
  return problems;
}

std::vector<NewPersonRecord> readNewRecords(File& personFile, int count) {
  std::vector<NewPersonRecord> records(static_cast<size_t>(count) + 1);
  for (int r = 1; r <= count; ++r) {
    records[static_cast<size_t>(r)] = readNewRecord(personFile, r);
  }
  return records;
}

std::optional<NameTextFile> loadNames(File* nameFile) {
  if (!nameFile) {
    return std::nullopt;
  }
  return loadNameTextFile(*nameFile);
}

std::vector<std::string> dumpNewPersonFile(File& personFile, File* nameFile, NewFile kind,
                                           std::ostream& out) {
  const std::vector<std::string> problems = writeNewFileHeader(personFile, nameFile, kind, out);

  const std::optional<NameTextFile> names = loadNames(nameFile);
  const std::vector<NewPersonRecord> records =
      readNewRecords(personFile, countNewRecords(personFile));
  const PointedPersons persons = PointedPersons::forNewFile(records, names);
  const FieldTexts texts(names, persons);
  for (size_t r = 1; r < records.size(); ++r) {
    dumpNewRecord(out, static_cast<int>(r), records[r], texts);
  }
  return problems;
}

std::vector<std::string> dumpOrder(File& personFile, File* nameFile, NewFile kind,
                                   std::ostream& out) {
  std::vector<std::string> problems = describeNewPersonFile(personFile, nameFile, kind, out);
  const int count = countNewRecords(personFile);
  const std::vector<NewPersonRecord> records = readNewRecords(personFile, count);
  // Ranks outside 1 to count, and a rank held again, are ranks no record should hold.
  std::vector<bool> held(static_cast<size_t>(count) + 1, false);
  int misplaced = 0;
  std::vector<int> order;
  for (int r = 1; r <= count; ++r) {
    const int rank = records[static_cast<size_t>(r)].indexRank;
    if (rank < 1 || rank > count || held[static_cast<size_t>(rank)]) {
      ++misplaced;
    } else {
      held[static_cast<size_t>(rank)] = true;
    }
    order.push_back(r);
  }
  if (misplaced != 0 && kind == NewFile::Complete) {
    problems.push_back(formatted(
        "the ranks are not 1 to %d each once: %d record%s hold%s a rank outside them or one "
        "held before (kjdump --check names them)",
        count, misplaced, misplaced == 1 ? "" : "s", misplaced == 1 ? "s" : ""));
  }
  showProblems(out, problems);
  out << '\n';

  if (kind == NewFile::Complete) {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return records[static_cast<size_t>(a)].indexRank < records[static_cast<size_t>(b)].indexRank;
    });
  }
  const std::optional<NameTextFile> names = loadNames(nameFile);
  out << formatted("%5s  %6s  %-*s  %8s\n", "rank", "record", kOrderNameWidth, "name", "year key");
  for (const int r : order) {
    const NewPersonRecord& record = records[static_cast<size_t>(r)];
    out << formatted("%5d  %6d  %-*s  %8d", record.indexRank, r, kOrderNameWidth,
                     fitted(orderName(names, record), kOrderNameWidth).c_str(),
                     yearKey(record.event1Date))
        << '\n';
  }
  return problems;
}

}  // namespace kjconv
