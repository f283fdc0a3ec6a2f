// What the run keeps from its first question to its end: the console and the files, the
// run-wide counters and the tables. The run hands each phase the parts it uses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/files/files.h"
#include "console/screen/console.h"
#include "console/system/arena.h"
#include "console/system/clock.h"
#include "kjconv/conversion_log.h"
#include "kjconv/log_summary.h"
#include "newdb/held_records.h"
#include "newdb/link_tables.h"
#include "olddb/name_text_file.h"

namespace kjconv {

struct RunState {
  RunState(Console& c, FileSystem& f, Clock& k) : console(c), fileSystem(f), clock(k) {}

  Console& console;
  FileSystem& fileSystem;
  Clock& clock;

  // The reply to the first question: path and base name of the database, as typed.
  std::string databaseName;
  // The path of NAME.DA1 as it was found, and that path without its extension: the files the
  // run writes take their names from it.
  std::string personFilePath;
  std::string foundName;
  // NAME.DA1 as it was when it was opened; its lock keeps a second run off the database.
  std::unique_ptr<File> oldPersonFile;
  // NAME.DA4 as it was when it was opened, and its path; empty when there is none.
  NameTextFile nameText;
  std::string nameFilePath;
  bool nameFileMissing = false;
  // The name text file as found, or, when there is none, the name it is created under.
  std::string nameFileName() const { return nameFileMissing ? foundName + ".DA4" : nameFilePath; }

  // The last person record of the old file; person records are 17 to lastRecord.
  int16_t lastRecord = 0;
  // -1 for each old record number on the deleted chain, else 0; indexed by old record number.
  std::vector<int16_t> deletedMark;
  // The memory of the tables below and of the phases' tables; it outlives them all.
  std::optional<Arena> arena;
  std::optional<LinkTables> links;
  // The records of the new person file, held until they are written.
  std::optional<HeldRecords> records;
  // The records in the new person file.
  int16_t recordCount = 0;

  // The new person file's name: the earlier result's, in its case of letters, or the found
  // person file's name with ".kjq".
  std::string target;
  // What the user was told before the confirmation, one line each.
  std::vector<std::string> notesBeforeConfirmation;

  // Whether NAME.kjq existed when the conversion began.
  bool earlierResult = false;
  ConversionLog log;
  // Whether the log's summary is written.
  bool summaryWritten = false;
  RunCounts counts;
};

}  // namespace kjconv
