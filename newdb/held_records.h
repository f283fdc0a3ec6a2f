// The new person file as the run holds it until it writes the file, once and in its final form.
// Nothing of a record is kept that can be made again: a converted record is made anew from its
// old record (the old person file is held in memory) whenever it is needed, with its family
// links from the link tables and its duplicate link from a table beside them. A duplicate that
// a collapse repair appends carries every other field of the converted record it was copied
// from, so it too is made from that old record.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "console/files/files.h"
#include "newdb/link_tables.h"
#include "newdb/new_person_record.h"
#include "olddb/old_person_file.h"

namespace kjconv {

struct HeldRecords {
  // No records yet; room for as many as the link tables have entries, in the tables' memory.
  HeldRecords(const OldPersons& old, LinkTables& links);

  OldPersons old;
  LinkTables& links;
  // By record number: the duplicate link of the record.
  std::pmr::vector<int16_t> duplicateLinks;
  // By record number: the converted record whose fields, but for the links, the record has (the
  // record itself for a converted one).
  std::pmr::vector<int16_t> copiedFrom;
  // The records made so far: records 1 to count.
  int16_t count = 0;
};

// Record `number` (1 to count) as it stands now, its index rank 0.
NewPersonRecord heldRecord(const HeldRecords& records, int16_t number);

// The fields of record `number` that the collapse repair and the index read, and no repair
// changes: the names, the sex and the first event's date; every other field 0. Cheaper than the
// whole record.
NewPersonRecord heldPersonFields(const HeldRecords& records, int16_t number);

// The fields of record `number` that a collapse repair reads and changes: those of
// heldPersonFields(), the family links and the duplicate link; every other field 0.
NewPersonRecord heldLinkedPerson(const HeldRecords& records, int16_t number);

// Takes the family links and the duplicate link of `record` as those of record `number`; its
// other fields are those the record has already.
void storeHeldLinks(HeldRecords& records, int16_t number, const NewPersonRecord& record);

// Appends record count + 1 with the fields of record `of` and no links, and returns its number.
// The link tables must have an entry for it.
int16_t appendCopy(HeldRecords& records, int16_t of);

// Writes records 1 to count to `file` in their final form, in order, a stretch at a time, each
// stretch written out as soon as it is encoded: the bytes of heldRecord() with its index rank,
// copied from the old file's bytes. rankOf[r] is the index rank of record r; with no ranks
// every rank is 0.
void writeHeldRecords(const HeldRecords& records, std::span<const int16_t> rankOf, File& file);

}  // namespace kjconv
