#include "kjdump/dump.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>

#include "console/console.h"
#include "index/index_tables.h"
#include "newdb/new_person_record.h"
#include "olddb/name_text_file.h"
#include "olddb/old_person_file.h"

namespace kjconv {

namespace {

// Item and record numbers are 16-bit: nothing past this number can be named.
constexpr int64_t kHighestNumber = std::numeric_limits<int16_t>::max();

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(static_cast<size_t>(size));
  return text;
}

std::string withoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Collects what the converter's own readers print (the version line, the deleted-chain
// report), so that the dump can show those lines exactly as a conversion would.
class CollectingConsole : public Console {
 public:
  const std::vector<std::string>& lines() const { return lines_; }
  bool rewritesInPlace() const override { return false; }

 protected:
  void putCharacter(int, int, char c) override { current_.push_back(c); }
  void putLineEnd() override {
    lines_.push_back(withoutTrailingBlanks(current_));
    current_.clear();
  }
  void putClear() override {}
  void putCursorMove(int, int, int) override {}
  int getByte() override { return kEndOfInput; }
  bool echoesInput() const override { return false; }

 private:
  std::vector<std::string> lines_;
  std::string current_;
};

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

// The text of each kind of field. Name items show their text when there is a name text file.
class FieldTexts {
 public:
  explicit FieldTexts(File* nameFile) {
    if (nameFile) {
      names_ = loadNameTextFile(*nameFile);
    }
  }

  FieldText operator()(FieldKind kind, int16_t value) const {
    switch (kind) {
      case FieldKind::NameItem:
        return {formatted("%d", value), names_ ? quotedText(readItem(*names_, value)) : ""};
      case FieldKind::Pointer:
        return pointer(value);
      case FieldKind::DuplicateLink:
        return {formatted("%d", value), value > 0   ? formatted("its duplicate is record %d", value)
                                        : value < 0 ? formatted("duplicate of record %d", -value)
                                                    : ""};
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

 private:
  // Every record pointer is shown here.
  static FieldText pointer(int16_t record) { return {formatted("%d", record), ""}; }

  std::optional<NameTextFile> names_;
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
auto yearKeyNote(const Record& record) {
  return [&record](const auto& field) {
    return isField(field, &Record::event1Date) ? formatted("yearKey %d", yearKey(record.event1Date))
                                               : std::string();
  };
}

void dumpOldRecord(std::ostream& out, int number, const OldPersonRecord& r, bool deleted,
                   const FieldTexts& texts) {
  RecordLines lines(out, number);
  const int newNumber = number - old_layout::kFirstPersonRecord + 1;
  lines.line(deleted ? formatted("deleted: becomes blank new record %d", newNumber)
                     : formatted("becomes new record %d", newNumber));
  writeFields(lines, old_layout::kPersonFields, r, texts, yearKeyNote(r));
  out << '\n';
}

void dumpNewRecord(std::ostream& out, int number, const NewPersonRecord& r,
                   const FieldTexts& texts) {
  RecordLines lines(out, number);
  writeFields(lines, new_layout::kFields, r, texts, yearKeyNote(r));
  out << '\n';
}

}  // namespace

std::string quotedText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted.push_back('\\');
      quoted.push_back(c);
    } else if (byte < 0x20 || byte > 0x7E) {
      quoted += formatted("\\x%02X", byte);
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return quoted;
}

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

  const FieldTexts texts(nameFile);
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
    dumpOldRecord(out, r, readOldRecord(personFile, r), deletedMark[static_cast<size_t>(r)] == -1,
                  texts);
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

std::vector<std::string> dumpNewPersonFile(File& personFile, File* nameFile, std::ostream& out) {
  std::vector<std::string> problems;
  headerLine(out, "file", personFile.path());
  describeLength(out, personFile.length(), new_layout::kRecordLength, "record", &problems);
  const int count = countNewRecords(personFile);
  if (count > kHighestNumber) {
    problems.push_back(
        formatted("%d records, more than the 32767 that record numbers can name", count));
  }
  describeNames(out, nameFile);
  showProblems(out, problems);
  out << '\n';

  const FieldTexts texts(nameFile);
  for (int r = 1; r <= count; ++r) {
    dumpNewRecord(out, r, readNewRecord(personFile, r), texts);
  }
  return problems;
}

}  // namespace kjconv
