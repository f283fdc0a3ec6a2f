// Builds old databases (the bytes of NAME.DA1 and NAME.DA4) for tests: persons with names,
// couples, children, further marriages, deleted records, and raw fields where a test needs
// damage. Record numbers are those of the old file: the first person is record 17.
// The converter drops a last record whose flags byte is 0 (an unmarried man) from its count,
// so a fixture meant to keep all its persons ends with a woman or a married person.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "olddb/old_person_file.h"

namespace kjconv {

class MemoryFileSystem;

class OldDatabase {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit OldDatabase(int16_t formatVersion = 120) : formatVersion_(formatVersion) {}

  // A person record; returns its record number. Each name becomes an item of the name text
  // file (the same text shares one item); an empty name is item 0.
  int man(std::string_view surname, std::string_view givenNames = "");
  int woman(std::string_view surname, std::string_view givenNames = "");

  // Marries the two records: spouse pointers and flags on both, each the first record of its
  // own marriage chain unless it already belongs to one. `date` goes into the husband's
  // couple date.
  void marry(int husband, int wife, uint32_t date = 0);
  // A further marriage of `person`: a new record with the same names and sex, appended to the
  // person's marriage chain. Returns the new record.
  int nextMarriage(int person);
  // Appends `child` to the children of the couple whose wife is `mother`; the child's father
  // is her spouse.
  void addChild(int mother, int child);
  // Puts the record on the deleted chain (in the order of these calls) and clears it.
  void deletePerson(int record);
  // The records on the deleted chain, in chain order.
  const std::vector<int>& deletedRecords() const { return deleted_; }

  // The decoded record, for setting any field directly.
  OldPersonRecord& at(int record);
  // An item of the name text file holding `text` (up to 15 characters); returns its number.
  int16_t nameItem(std::string_view text);
  // Raw blocks appended to the name text file; returns the number of the first.
  int16_t rawNameBlocks(const Bytes& bytes);
  int lastRecord() const {
    return old_layout::kFirstPersonRecord - 1 + static_cast<int>(persons_.size());
  }

  Bytes personFile() const;
  Bytes nameFile() const { return names_; }

  // Stores base + ".DA1" and base + ".DA4".
  void install(MemoryFileSystem& files, const std::string& base) const;
  // Writes base + ".DA1" and base + ".DA4" to disk.
  void writeFiles(const std::string& base) const;

 private:
  int addPerson(std::string_view surname, std::string_view givenNames, bool female);

  int16_t formatVersion_;
  std::vector<OldPersonRecord> persons_;
  std::vector<int> deleted_;
  Bytes names_;
  std::map<std::string, int16_t, std::less<>> items_;
};

// John Smith (names items 1 and 2) married to Mary Brown (items 3 and 4): the smallest database
// that keeps all its persons and converts through.
OldDatabase marriedCouple();

// The bytes of one item of the name text file as the converter reads it, in the layout its
// length calls for; items of 11 or more characters continue in block `continuationBlock`,
// whose bytes come after the first block's ten.
OldDatabase::Bytes encodeNameItem(std::string_view text, int16_t continuationBlock);

}  // namespace kjconv
