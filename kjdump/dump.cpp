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

// Writes the lines of one record, each beginning with the record number.
class RecordLines {
 public:
  RecordLines(std::ostream& out, int number) : out_(out), number_(number) {}
  void line(const std::string& text) {
    out_ << formatted("%5d  ", number_) << withoutTrailingBlanks(text) << '\n';
  }

 private:
  std::ostream& out_;
  int number_;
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

class NameCells {
 public:
  explicit NameCells(File* nameFile) {
    if (nameFile) {
      names_ = loadNameTextFile(*nameFile);
    }
  }

  // The item number and, when there is a name text file, the item's text.
  std::string cell(const char* label, int16_t item) const {
    std::string text = formatted("%-10s %6d", label, item);
    if (names_) {
      text += formatted(" %-17s", quotedText(readItem(*names_, item)).c_str());
    }
    return text;
  }

  std::string pair(const char* label1, int16_t item1, const char* label2, int16_t item2) const {
    return cell(label1, item1) + "  " + cell(label2, item2);
  }

 private:
  std::optional<NameTextFile> names_;
};

std::string eventCells(int first, uint32_t date1, int16_t ref1, uint32_t date2, int16_t ref2) {
  return formatted("event%d %8u ref %6d  event%d %8u ref %6d", first, date1, ref1, first + 1, date2,
                   ref2);
}

void dumpOldRecord(std::ostream& out, int number, const OldPersonRecord& r, bool deleted,
                   const NameCells& names) {
  RecordLines lines(out, number);
  // The converter takes every record without the female bit for a man.
  const char sex = (r.flags & old_layout::kFemaleFlag) != 0 ? 'F' : 'M';
  lines.line(formatted("%c  flags 0x%02X  coupleDate %8u%s", sex, r.flags, r.coupleDate,
                       deleted ? "  deleted" : ""));
  lines.line(names.pair("surname", r.surnameRef, "givenNames", r.givenNamesRef));
  lines.line(names.pair("thirdName", r.thirdNameRef, "splitName", r.splitNameRef));
  lines.line(eventCells(1, r.event1Date, r.event1Ref, r.event2Date, r.event2Ref) +
             formatted("  yearKey %4d", yearKey(r.event1Date)));
  lines.line(eventCells(3, r.event3Date, r.event3Ref, r.event4Date, r.event4Ref));
  lines.line(formatted("father %5d  spouse %5d  firstMarriage %5d  otherMarriage %5d", r.father,
                       r.spouse, r.firstMarriage, r.otherMarriage));
  lines.line(formatted("sibling %5d  coupleWordB %6d  coupleWordA %6d  coupleByte 0x%02X",
                       r.sibling, r.coupleWordB, r.coupleWordA, r.coupleByte));
  lines.line(formatted("auxCode %s  auxValue1 %s  auxValue2 %s", hexBytes(r.auxCode).c_str(),
                       hexBytes(r.auxValue1).c_str(), hexBytes(r.auxValue2).c_str()));
  out << '\n';
}

std::string sexText(uint8_t sex) {
  if (sex == new_layout::kMale || sex == new_layout::kFemale) {
    return std::string(1, static_cast<char>(sex));
  }
  return sex == 0 ? "-" : formatted("0x%02X", sex);
}

void dumpNewRecord(std::ostream& out, int number, const NewPersonRecord& r,
                   const NameCells& names) {
  RecordLines lines(out, number);
  lines.line(formatted("%s  indexRank %5d  duplicateLink %6d  splitName2 %6d",
                       sexText(r.sex).c_str(), r.indexRank, r.duplicateLink, r.splitNameRef2));
  lines.line(names.pair("surname", r.surnameRef, "givenNames", r.givenNamesRef));
  lines.line(names.pair("thirdName", r.thirdNameRef, "splitName", r.splitNameRef));
  lines.line(eventCells(1, r.event1Date, r.event1Ref, r.event2Date, r.event2Ref) +
             formatted("  yearKey %4d", yearKey(r.event1Date)));
  lines.line(eventCells(3, r.event3Date, r.event3Ref, r.event4Date, r.event4Ref));
  lines.line(formatted("father %5d  spouse %5d  firstMarriage %5d  otherMarriage %5d", r.father,
                       r.spouse, r.firstMarriage, r.otherMarriage));
  lines.line(formatted("sibling %5d  firstChild %5d  marriageRef %6d", r.sibling, r.firstChild,
                       r.marriageRef));
  lines.line(formatted("marriageDate %8u  husbandWordB %6d  husbandWordA %6d", r.marriageDate,
                       r.husbandWordB, r.husbandWordA));
  lines.line(formatted("wifeCoupleData %s  auxCode %s", hexBytes(r.wifeCoupleData).c_str(),
                       hexBytes(r.auxCode).c_str()));
  lines.line(formatted("auxValue1 %s  auxValue2 %s", hexBytes(r.auxValue1).c_str(),
                       hexBytes(r.auxValue2).c_str()));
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
  std::string version = formatted("%d", header.formatVersion);
  if (effectiveVersion != header.formatVersion) {
    version += formatted(", read as %d", effectiveVersion);
  }
  headerLine(out, "version", version + ": " + versionReport.lines().front());
  headerLine(out, "deleted", formatted("head %d", header.deletedHead));

  const long lastRecord = countPersonRecords(personFile);
  const bool refused =
      lastRecord < old_layout::kFirstPersonRecord || lastRecord > old_layout::kLargestFile;
  std::vector<int16_t> deletedMark;
  if (!refused) {
    deletedMark.assign(static_cast<size_t>(lastRecord) + 1, 0);
    CollectingConsole chainReport;
    walkDeletedChain(personFile, header, effectiveVersion, static_cast<int16_t>(lastRecord),
                     deletedMark, chainReport);
    for (const std::string& line : chainReport.lines()) {
      if (!line.empty()) {
        headerLine(out, "", line);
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
  if (refused) {
    return problems;
  }

  const NameCells names(nameFile);
  for (int r = old_layout::kFirstPersonRecord; r <= lastRecord; ++r) {
    dumpOldRecord(out, r, readOldRecord(personFile, r), deletedMark[static_cast<size_t>(r)] == -1,
                  names);
  }
  return problems;
}

std::vector<std::string> dumpNameTextFile(File& nameFile, std::ostream& out) {
  std::vector<std::string> problems;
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
  showProblems(out, problems);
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
    out << formatted("%5lld  %-29s  %-10s  %s", static_cast<long long>(block),
                     hexBytes(present).c_str(), letters.c_str(),
                     quotedText(readItem(names, static_cast<int16_t>(block))).c_str())
        << '\n';
  }
  return problems;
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

  const NameCells names(nameFile);
  for (int r = 1; r <= count; ++r) {
    dumpNewRecord(out, r, readNewRecord(personFile, r), names);
  }
  return problems;
}

}  // namespace kjconv
