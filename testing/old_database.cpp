/*
 * Keeps persons as decoded records and the name text as raw ten-byte blocks, and turns both into
 * file bytes on request. Records refer to each other by int16 record numbers, and the building
 * calls append records and fill in those links, walking a chain to its end where one exists. The
 * deleted chain is a plain list until the person file is encoded, which is also the one point
 * where the format version matters. References from at() hold only until the next record is added,
 * since the records sit in a vector.
 */
#include "testing/old_database.h"

#include <fstream>
#include <stdexcept>

#include "console/records/coding.h"
#include "testing/memory_file_system.h"

namespace kjconv {

namespace {
constexpr size_t kBlock = 10;
constexpr uint8_t kTerminator = 0x7F;
}  // namespace

OldDatabase::Bytes encodeNameItem(std::string_view text, int16_t continuationBlock) {
  if (text.size() > 15) {
    throw std::invalid_argument("a name item holds at most 15 characters");
  }
  OldDatabase::Bytes bytes(kBlock, 0);
  const auto ch = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const size_t n = text.size();
  // Text of up to seven characters ends in the terminator: "Mary" puts 0x7F into byte 4, and the
  // rest stays 0.
  if (n <= 7) {
    for (size_t i = 0; i < n; ++i) {
      bytes[i] = ch(i);
    }
    bytes[n] = kTerminator;
  } else if (n == 8) {
    // Eight characters get no terminator. Bytes 8 and 9 stay 0, where a longer item has its
    // continuation block.
    for (size_t i = 0; i < 8; ++i) {
      bytes[i] = ch(i);
    }
  } else if (n <= 10) {
    for (size_t i = 0; i < n; ++i) {
      bytes[i] = ch(i);
    }
    // The high bit of byte 7 tells that bytes 8 and 9 hold text and not a block number.
    bytes[7] |= 0x80;
    if (n == 9) {
      bytes[9] = kTerminator;
    }
  } else {
    for (size_t i = 0; i < 8; ++i) {
      bytes[i] = ch(i);
    }
    // The high bit of byte 6 marks a continued item. With 11 characters, the second block holds
    // the last three and the terminator at its byte 3.
    bytes[6] |= 0x80;
    encodeInt16(bytes, 8, continuationBlock);
    OldDatabase::Bytes continuation(kBlock, 0);
    for (size_t i = 8; i < n; ++i) {
      continuation[i - 8] = ch(i);
    }
    if (n < 15) {
      continuation[n - 8] = kTerminator;
    }
    bytes.insert(bytes.end(), continuation.begin(), continuation.end());
  }
  return bytes;
}

int16_t OldDatabase::rawNameBlocks(const Bytes& bytes) {
  const int16_t first = static_cast<int16_t>(names_.size() / kBlock + 1);
  names_.insert(names_.end(), bytes.begin(), bytes.end());
  // Padding to whole blocks keeps the numbers derived from the size right: 13 bytes after three
  // blocks make 43, padded to 50, so they start at block 4 and the next item is block 6.
  names_.resize((names_.size() + kBlock - 1) / kBlock * kBlock, 0);
  return first;
}

int16_t OldDatabase::nameItem(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  if (const auto it = items_.find(text); it != items_.end()) {
    return it->second;
  }
  const int16_t first = static_cast<int16_t>(names_.size() / kBlock + 1);
  // The item goes to the end of the names, so a continuation lands in the block right after its
  // first.
  rawNameBlocks(encodeNameItem(text, static_cast<int16_t>(first + 1)));
  items_.emplace(std::string(text), first);
  return first;
}

int OldDatabase::addPerson(std::string_view surname, std::string_view givenNames, bool female) {
  OldPersonRecord record;
  record.surnameRef = nameItem(surname);
  record.givenNamesRef = nameItem(givenNames);
  record.flags = female ? old_layout::kFemaleFlag : 0;
  persons_.push_back(record);
  return lastRecord();
}

int OldDatabase::man(std::string_view surname, std::string_view givenNames) {
  return addPerson(surname, givenNames, false);
}

int OldDatabase::woman(std::string_view surname, std::string_view givenNames) {
  return addPerson(surname, givenNames, true);
}

OldPersonRecord& OldDatabase::at(int record) {
  // A number below the first person wraps to a huge index in the cast, so vector::at throws for it
  // too.
  return persons_.at(static_cast<size_t>(record - old_layout::kFirstPersonRecord));
}

void OldDatabase::marry(int husband, int wife, uint32_t date) {
  for (const auto& [self, other] : {std::pair{husband, wife}, std::pair{wife, husband}}) {
    OldPersonRecord& r = at(self);
    r.spouse = static_cast<int16_t>(other);
    r.flags |= 0x01;
    if (r.firstMarriage == 0) {
      r.firstMarriage = static_cast<int16_t>(self);
    }
  }
  at(husband).coupleDate = date;
}

int OldDatabase::nextMarriage(int person) {
  // A copy by value, because push_back may move the records. Names, sex, event dates and the head
  // of the marriage chain carry over.
  OldPersonRecord copy = at(person);
  copy.spouse = 0;
  copy.flags &= static_cast<uint8_t>(~old_layout::kSpouseBits);
  copy.otherMarriage = 0;
  copy.sibling = 0;
  copy.father = 0;
  copy.coupleWordA = 0;
  copy.coupleWordB = 0;
  copy.coupleDate = 0;
  if (copy.firstMarriage == 0) {
    copy.firstMarriage = static_cast<int16_t>(person);
    at(person).firstMarriage = copy.firstMarriage;
  }
  persons_.push_back(copy);
  const int added = lastRecord();
  // Walking from the head lets the caller pass whichever record of the chain it has: with 17 and
  // 19 chained, both put the new record behind 19.
  int last = copy.firstMarriage;
  while (at(last).otherMarriage != 0) {
    last = at(last).otherMarriage;
  }
  at(last).otherMarriage = static_cast<int16_t>(added);
  return added;
}

void OldDatabase::addChild(int mother, int child) {
  at(child).father = at(mother).spouse;
  // The mother's coupleWordB heads the list and sibling links the rest: 19, 20 and 21 become
  // mother to 19 to 20 to 21. Call marry first, or the father is stored as 0.
  if (at(mother).coupleWordB == 0) {
    at(mother).coupleWordB = static_cast<int16_t>(child);
    return;
  }
  int last = at(mother).coupleWordB;
  while (at(last).sibling != 0) {
    last = at(last).sibling;
  }
  at(last).sibling = static_cast<int16_t>(child);
}

void OldDatabase::deletePerson(int record) {
  // The slot stays, so the numbers of later records don't shift. Links to it from other records
  // are left as they are.
  at(record) = OldPersonRecord{};
  deleted_.push_back(record);
}

OldDatabase::Bytes OldDatabase::personFile() const {
  const size_t records = static_cast<size_t>(lastRecord());
  Bytes bytes(records * old_layout::kRecordLength, 0);
  std::span<uint8_t> all(bytes);
  encodeInt16(all, old_layout::kFormatVersion, formatVersion_);
  encodeInt16(all, old_layout::kDeletedHead,
              deleted_.empty() ? 0 : static_cast<int16_t>(deleted_[0]));
  // The chain is written into a copy, so at() goes on showing the cleared records. Deleting 20 and
  // then 18 gives head 20, 20 pointing to 18, and 18 to 0.
  std::vector<OldPersonRecord> persons = persons_;
  for (size_t i = 0; i < deleted_.size(); ++i) {
    const int16_t next = i + 1 < deleted_.size() ? static_cast<int16_t>(deleted_[i + 1]) : 0;
    OldPersonRecord& r = persons[static_cast<size_t>(deleted_[i] - old_layout::kFirstPersonRecord)];
    if (formatVersion_ < 120) {
      r.coupleWordB = next;
    } else if (formatVersion_ == 120) {
      r.deletedNextV120 = next;
    } else {
      r.thirdNameRef = next;
    }
  }
  for (size_t i = 0; i < persons.size(); ++i) {
    const OldRecordBytes record = encodeOldPersonRecord(persons[i]);
    std::copy(record.begin(), record.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>((old_layout::kFirstPersonRecord - 1 + i) *
                                                          old_layout::kRecordLength));
  }
  return bytes;
}

void OldDatabase::install(MemoryFileSystem& files, const std::string& base) const {
  files.addFile(base + ".DA1", personFile());
  files.addFile(base + ".DA4", nameFile());
}

void OldDatabase::writeFiles(const std::string& base) const {
  for (const auto& [path, bytes] :
       {std::pair{base + ".DA1", personFile()}, std::pair{base + ".DA4", nameFile()}}) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + path);
    }
  }
}

OldDatabase marriedCouple() {
  OldDatabase db;
  const int john = db.man("Smith", "John");
  const int mary = db.woman("Brown", "Mary");
  db.marry(john, mary);
  return db;
}

}  // namespace kjconv
