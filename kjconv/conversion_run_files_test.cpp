// What a whole conversion run leaves in its folder, in memory, whatever ends it: a power cut
// after any change, an error at any file call, a stop signal, a disk that fills up at any byte,
// a folder that refuses changes. NAME.kjq is always the earlier result or the complete new one,
// NAME.kjq.log always describes it, nothing earlier is lost, and a run that says it failed left
// everything as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/system/platform_error.h"
#include "console/system/stop_requests.h"
#include "kjconv/conversion_run.h"
#include "testing/fixed_clock.h"
#include "testing/memory_file_system.h"
#include "testing/old_database.h"
#include "testing/synthetic_database.h"
#include "testing/virtual_console.h"

namespace kjconv {
namespace {

using Bytes = MemoryFileSystem::Bytes;
using Files = std::map<std::string, Bytes>;

const std::string kResult = "smith.kjq";
const std::string kLog = "smith.kjq.log";
const std::string kPartial = "smith.kjq.partial";
const std::string kPartialLog = "smith.kjq.partial.log";
const std::string kTemporaryPrefix = "smith.kjq.tmp-";
// Stop requests a file call can be interrupted by.
const StopRequest kInterrupt{"SIGINT", 130};
const StopRequest kTerminate{"SIGTERM", 143};

// How a run ended, as far as its files go.
enum class End {
  Completed,  // the new pair in place and synced
  NotSynced,  // the new pair in place, the folder's sync failed
  Stopped,    // the records and the log put aside as the partial pair
  Failed,     // nothing of the run kept
};

struct Ran {
  int status = 0;
  End end = End::Failed;
  RunReport report;
};

Ran convert(MemoryFileSystem& files) {
  VirtualConsole console;
  console.type("smith");
  console.type("Y");
  FixedClock clock({100.0f, 187.5f});
  Ran ran;
  try {
    ran.status = conversionRun(console, files, clock, ran.report);
  } catch (const PlatformError&) {
    ran.status = kExitPlatformError;
  } catch (const StopRequest& e) {
    ran.status = e.status;
  }
  const auto says = [&](const std::string& words) {
    return std::any_of(
        ran.report.notes.begin(), ran.report.notes.end(),
        [&](const std::string& note) { return note.find(words) != std::string::npos; });
  };
  if (ran.status == kExitCompleted) {
    ran.end = End::Completed;
  } else if (ran.report.partialRecords) {
    ran.end = End::Stopped;
  } else if (says("may not survive a power loss")) {
    ran.end = End::NotSynced;
  }
  return ran;
}

std::optional<Bytes> fileIn(const Files& files, const std::string& name) {
  const auto it = files.find(name);
  return it == files.end() ? std::nullopt : std::optional<Bytes>(it->second);
}

// The records and the log a run writes.
struct Pair {
  Bytes records;
  Bytes log;
};

// The first backup name free for both the result and its log.
std::string firstFreeBackup(const Files& files) {
  for (int n = 1;; ++n) {
    const std::string name = kResult + ".bak" + (n == 1 ? "" : std::to_string(n));
    if (files.count(name) == 0 && files.count(name + ".log") == 0) {
      return name;
    }
  }
}

// The folder after a complete run from `before`, by the rules: an earlier result with other
// bytes and an earlier log go to the first free pair of backup names, a stale partial pair
// and the temporary files of killed runs go, the new pair takes its place.
Files completedFolder(Files before, const Pair& complete) {
  std::erase_if(before, [](const auto& entry) {
    return entry.first == kPartial || entry.first == kPartialLog ||
           entry.first.starts_with(kTemporaryPrefix);
  });
  if (fileIn(before, kResult) != complete.records &&
      (before.count(kResult) != 0 || before.count(kLog) != 0)) {
    const std::string backup = firstFreeBackup(before);
    if (before.count(kResult) != 0) {
      before[backup] = before.at(kResult);
    }
    if (before.count(kLog) != 0) {
      before[backup + ".log"] = before.at(kLog);
    }
    before.erase(kLog);
  }
  before[kResult] = complete.records;
  before[kLog] = complete.log;
  return before;
}

// The files in which two folders differ, for a failure message.
std::string difference(const Files& now, const Files& expected) {
  std::string text = "the folder differs:";
  const auto describe = [](const Files& files, const std::string& name) {
    const auto it = files.find(name);
    return it == files.end() ? std::string("none") : std::to_string(it->second.size()) + " bytes";
  };
  std::set<std::string> names;
  for (const Files* files : {&now, &expected}) {
    for (const auto& [name, bytes] : *files) {
      names.insert(name);
    }
  }
  for (const std::string& name : names) {
    if (fileIn(now, name) != fileIn(expected, name)) {
      text += "\n  " + name + ": " + describe(now, name) + ", expected " + describe(expected, name);
    }
  }
  return text;
}

// The bytes of the lines a run told before its confirmation, as its log holds them after its
// header: each line, and an empty line after them.
int64_t notesBytes(const std::vector<std::string>& notes) {
  int64_t bytes = notes.empty() ? 0 : 1;
  for (const std::string& note : notes) {
    bytes += static_cast<int64_t>(note.size()) + 1;
  }
  return bytes;
}

// A log of the run with the lines it told before its confirmation left out. They describe the
// folder as the run found it (an earlier result, the room free), which differs between runs
// that leave the same files; they come after the header's empty line and end with one of their
// own.
Bytes withoutNotes(const Bytes& log) {
  const std::string text(log.begin(), log.end());
  const size_t notes = text.find("\n\n") + 2;
  if (!text.starts_with("kjconv ") || notes == std::string::npos + 2 ||
      text.compare(notes, 11, "Input path ") == 0) {
    return log;
  }
  const size_t transcript = text.find("\n\n", notes) + 2;
  Bytes kept(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(notes));
  kept.insert(kept.end(), log.begin() + static_cast<std::ptrdiff_t>(transcript), log.end());
  return kept;
}

Files withoutNotes(Files files) {
  for (auto& [name, bytes] : files) {
    if (name.ends_with(".log")) {
      bytes = withoutNotes(bytes);
    }
  }
  return files;
}

// Checks a state of the folder against the rules of what a run leaves. `told` is how the run
// ended, nothing for a state it passes through (or that a crash leaves on the way). Logs are
// compared without the notes before the confirmation.
void checkFolder(const Files& nowTold, const Files& beforeTold, Pair complete,
                 std::optional<Pair> stopped, std::optional<End> told) {
  const Files now = withoutNotes(nowTold);
  const Files before = withoutNotes(beforeTold);
  complete.log = withoutNotes(complete.log);
  if (stopped) {
    stopped->log = withoutNotes(stopped->log);
  }
  EXPECT_EQ(fileIn(now, "smith.DA1"), fileIn(before, "smith.DA1"));
  EXPECT_EQ(fileIn(now, "smith.DA4"), fileIn(before, "smith.DA4"));
  const std::optional<Bytes> result = fileIn(now, kResult);
  const std::optional<Bytes> log = fileIn(now, kLog);
  const std::optional<Bytes> earlier = fileIn(before, kResult);
  const std::optional<Bytes> earlierLog = fileIn(before, kLog);
  // The result is the earlier one or the complete new one; its log, when there is one,
  // describes it.
  const bool isNew = result == complete.records;
  EXPECT_TRUE(result == earlier || isNew) << "smith.kjq is neither the earlier nor the new one";
  if (log) {
    const bool describesIt =
        isNew ? log == complete.log || (earlier == result && log == earlierLog) : log == earlierLog;
    EXPECT_TRUE(describesIt) << "smith.kjq.log does not describe the smith.kjq beside it";
  }
  // Nothing earlier is lost: what left its place is under a new pair of backup names.
  const auto backedUp = [&](const std::optional<Bytes>& bytes, const std::string& suffix) {
    for (const auto& [name, held] : now) {
      if (before.count(name) == 0 && name.starts_with(kResult + ".bak") &&
          name.ends_with(".log") == (suffix == ".log") && held == *bytes) {
        return true;
      }
    }
    return false;
  };
  if (earlier && result != earlier) {
    EXPECT_TRUE(backedUp(earlier, "")) << "the earlier smith.kjq is lost";
  }
  // An earlier log of the same result may simply be replaced.
  if (earlierLog && log != earlierLog && earlier != complete.records) {
    EXPECT_TRUE(backedUp(earlierLog, ".log")) << "the earlier smith.kjq.log is lost";
  }
  // Every other earlier file stays, but for the temporary files of killed runs.
  for (const auto& [name, bytes] : before) {
    if (name != kResult && name != kLog && name != kPartial && name != kPartialLog &&
        !name.starts_with(kTemporaryPrefix)) {
      EXPECT_EQ(fileIn(now, name), bytes) << name << " changed";
    }
  }
  // Only the run's own files are new; a partial log always lies beside its own records.
  for (const auto& [name, bytes] : now) {
    if (before.count(name) == 0 && !name.starts_with(kTemporaryPrefix) && name != kResult &&
        name != kLog && name != kPartial && name != kPartialLog) {
      EXPECT_TRUE(name.starts_with(kResult + ".bak") &&
                  ((name.ends_with(".log") && bytes == earlierLog) || bytes == earlier))
          << name << " should not be there";
    }
  }
  if (const std::optional<Bytes> partialLog = fileIn(now, kPartialLog)) {
    const bool stale = partialLog == fileIn(before, kPartialLog) &&
                       fileIn(now, kPartial) == fileIn(before, kPartial);
    const bool own =
        stopped && partialLog == stopped->log && fileIn(now, kPartial) == stopped->records;
    EXPECT_TRUE(stale || own) << "smith.kjq.partial.log is not beside its records";
  }
  if (!told) {
    return;
  }
  // The temporary files of killed runs go once the run has the lock; a run that fails may
  // fail before.
  Files expected = before;
  std::erase_if(expected, [&](const auto& entry) {
    return entry.first.starts_with(kTemporaryPrefix) &&
           (told != End::Failed || now.count(entry.first) == 0);
  });
  switch (*told) {
    case End::Completed:
    case End::NotSynced:
      expected = completedFolder(before, complete);
      // A stale partial file that cannot be removed stays, with a warning.
      for (const std::string& name : {kPartial, kPartialLog}) {
        if (now.count(name) != 0 && fileIn(now, name) == fileIn(before, name)) {
          expected[name] = before.at(name);
        }
      }
      break;
    case End::Stopped:
      ASSERT_TRUE(stopped);
      expected[kPartial] = stopped->records;
      expected[kPartialLog] = stopped->log;
      break;
    case End::Failed:
      // A stop that could not keep its records may have removed a stale partial log first.
      if (now.count(kPartialLog) == 0) {
        expected.erase(kPartialLog);
      }
      break;
  }
  EXPECT_TRUE(now == expected) << difference(now, expected);
}

// The database of the sweeps: 40 persons, 4 360 bytes of records, so that the result spans
// two pages and a crash can tear it.
const OldDatabase& sweepDatabase() {
  static const OldDatabase db =
      syntheticDatabase({.persons = 40, .deleted = 2, .seed = 5}).database;
  return db;
}

// A woman recorded as her own father: the collapse that comes back stops the run.
OldDatabase collapseThatComesBack() {
  OldDatabase db;
  const int eve = db.woman("Smith", "Eve");
  db.at(eve).father = static_cast<int16_t>(eve);
  return db;
}

// The earlier files of a folder, before a run.
struct RunSetup {
  const char* what;
  OldDatabase database;
  enum class Earlier { None, Same, Other } result = Earlier::None;
  bool log = false;           // an earlier smith.kjq.log
  bool stalePartial = false;  // a smith.kjq.partial and its log of a run that stopped
  bool backupTaken = false;   // smith.kjq.bak exists
  bool stopped = false;       // a stop signal interrupts the run while it writes its records
  bool stopsItself = false;   // the database makes the collapse phase stop the run
};

std::vector<RunSetup> setups() {
  using Earlier = RunSetup::Earlier;
  return {
      {"no earlier files", sweepDatabase()},
      {"an earlier identical result with its log", sweepDatabase(), Earlier::Same, true},
      {"an earlier different result with its log", sweepDatabase(), Earlier::Other, true},
      {"an earlier log without a result", sweepDatabase(), Earlier::None, true},
      {"a stale partial pair, an earlier result, .bak taken", sweepDatabase(), Earlier::Other,
       false, true, true},
      {"a stopped run", sweepDatabase(), Earlier::Other, true, true, false, true},
      {"a collapse that stops the run", collapseThatComesBack(), Earlier::Other, true, false, false,
       false, true},
  };
}

// The pair a complete run of `db` writes.
Pair completePair(const OldDatabase& db) {
  MemoryFileSystem files;
  db.install(files, "smith");
  convert(files);
  return {files.contents(kResult), files.contents(kLog)};
}

MemoryFileSystem install(const RunSetup& setup, const Pair& complete) {
  MemoryFileSystem files;
  setup.database.install(files, "smith");
  if (setup.result == RunSetup::Earlier::Same) {
    files.addFile(kResult, complete.records);
  } else if (setup.result == RunSetup::Earlier::Other) {
    files.addFile(kResult, {1, 2, 3});
  }
  if (setup.log) {
    const std::string text = "an earlier log\n";
    files.addFile(kLog, Bytes(text.begin(), text.end()));
  }
  if (setup.stalePartial) {
    files.addFile(kPartial, Bytes(109, 4));
    files.addFile(kPartialLog, {'s', 't', 'a', 'l', 'e', '\n'});
  }
  if (setup.backupTaken) {
    files.addFile(kResult + ".bak", {9});
  }
  return files;
}

// The call at which the stop of a stopped setup comes: the one after the first write of the
// new person file.
int stopCall(const RunSetup& setup, const Pair& complete) {
  MemoryFileSystem files = install(setup, complete);
  int at = 0;
  files.afterEachChange([&] {
    for (const std::string& path : files.paths()) {
      if (at == 0 && path.starts_with(kTemporaryPrefix) && !files.contents(path).empty()) {
        at = files.calls() + 1;
      }
    }
  });
  convert(files);
  return at;
}

// Every state a power cut can leave after every change of a run, from every setup: a crash
// keeps any prefix of the folder's unsynced changes and the unsynced data of each file up to
// none, one or all of its pages. Each such state keeps to the rules, and a run started again
// on it completes with the earlier files kept. After the run has ended, a crash keeps what it
// told: a result that it called complete cannot vanish.
TEST(ConversionRunFilesTest, ACrashAfterAnyChangeLeavesTheEarlierPairOrTheNewOne) {
  for (const RunSetup& setup : setups()) {
    SCOPED_TRACE(setup.what);
    const Pair complete = completePair(setup.database);
    MemoryFileSystem files = install(setup, complete);
    const Files before = files.snapshot();
    std::optional<Pair> stopped;
    const int stopAt = setup.stopped ? stopCall(setup, complete) : 0;
    // The partial pair the stop leaves, from a run without crashes.
    if (setup.stopped || setup.stopsItself) {
      MemoryFileSystem reference = install(setup, complete);
      if (stopAt != 0) {
        reference.interruptCall(stopAt, kTerminate);
      }
      EXPECT_EQ(convert(reference).end, End::Stopped);
      stopped = Pair{reference.contents(kPartial), reference.contents(kPartialLog)};
    }

    int states = 0;
    const auto checkCrashes = [&](std::optional<End> told) {
      for (size_t folderChanges = 0; folderChanges <= files.unsyncedFolderChanges();
           ++folderChanges) {
        for (const size_t pages : {size_t{0}, size_t{1}, MemoryFileSystem::kAll}) {
          SCOPED_TRACE(testing::Message()
                       << "after change " << files.changes() << ", " << folderChanges
                       << " folder changes and " << pages << " pages kept");
          MemoryFileSystem crashed = files.crashed({folderChanges, pages});
          const Files state = crashed.snapshot();
          checkFolder(state, before, complete, stopped, told);
          ++states;
          if (pages == 0) {
            // Started again, the run ends as it would have, whatever the crash left.
            const End end = setup.stopsItself ? End::Stopped : End::Completed;
            EXPECT_EQ(convert(crashed).end, end);
            checkFolder(crashed.snapshot(), state, complete, stopped, end);
          }
        }
      }
    };
    files.afterEachChange([&] { checkCrashes(std::nullopt); });
    if (stopAt != 0) {
      files.interruptCall(stopAt, kTerminate);
    }
    const Ran ran = convert(files);
    files.afterEachChange(nullptr);
    EXPECT_EQ(ran.end, stopped ? End::Stopped : End::Completed);
    checkFolder(files.snapshot(), before, complete, stopped, ran.end);
    checkCrashes(ran.end);
    // The records go out in one write, the log in a few: the states of every change, and of
    // every prefix of the folder's changes, are still many.
    EXPECT_GT(states, 60);
  }
}

// Whether `partial` holds the records a run made on its way to `complete`: whole records, none
// beyond the complete file, each byte as in the complete file but for the index rank, which a
// stopped run never stores (wherever it stopped, its final write and the sync after it
// included).
bool holdsRecordsOnTheWayTo(const Bytes& partial, const Bytes& complete) {
  constexpr size_t kRecord = 109;
  constexpr size_t kRank = 105;
  if (partial.size() % kRecord != 0 || partial.size() > complete.size()) {
    return false;
  }
  for (size_t i = 0; i < partial.size(); ++i) {
    const size_t field = i % kRecord;
    const bool rank = field == kRank || field == kRank + 1;
    if (rank ? partial[i] != 0 : partial[i] != complete[i]) {
      return false;
    }
  }
  return true;
}

// What standard error says keeps to what the files are: no temporary name, a backup named
// only when it holds the earlier result or log, "no smith.kjq was written" only when there was
// none.
void checkNotes(const Ran& ran, const Files& now, const Files& before) {
  for (const std::string& note : ran.report.notes) {
    EXPECT_EQ(note.find(".tmp-"), std::string::npos) << note;
    for (size_t at = note.find(".bak"); at != std::string::npos; at = note.find(".bak", at + 1)) {
      const size_t end = note.find_first_of(" ,", at);
      const std::string name = note.substr(note.rfind(' ', at) + 1, end - note.rfind(' ', at) - 1);
      EXPECT_TRUE(fileIn(now, name) && (fileIn(now, name) == fileIn(before, kResult) ||
                                        fileIn(now, name) == fileIn(before, kLog)))
          << note << ": " << name << " was not kept";
    }
    if (note.find("no smith.kjq was written") != std::string::npos) {
      EXPECT_EQ(before.count(kResult), 0u) << note;
    }
  }
}

// An error, and a stop signal, at each file call of a run in turn, from every setup: however
// the run ends, its files are what it tells. Status 0 has the new pair in place; a stop keeps
// the records so far and their log as the partial pair beside the earlier files; a failure
// leaves every file as it was, or, when only the folder's sync after the renames failed, the
// new pair in place and says so. A power cut after the end keeps to the same rules.
TEST(ConversionRunFilesTest, AnErrorOrAStopAtAnyCallEndsWithTheFilesTheRunTellsOf) {
  for (const RunSetup& setup : setups()) {
    if (setup.stopped) {
      continue;  // one fault at a time
    }
    SCOPED_TRACE(setup.what);
    const Pair complete = completePair(setup.database);
    for (const bool signal : {false, true}) {
      bool metTheFault = true;
      for (int n = 1; metTheFault; ++n) {
        ASSERT_LT(n, 1000) << "the run never gets past its faults";
        SCOPED_TRACE(testing::Message()
                     << (signal ? "a stop signal at" : "an error at") << " call " << n);
        MemoryFileSystem files = install(setup, complete);
        const Files before = files.snapshot();
        if (signal) {
          files.interruptCall(n, kInterrupt);
        } else {
          files.failCall(n);
        }
        const Ran ran = convert(files);
        metTheFault = files.calls() >= n;
        const Files now = files.snapshot();
        std::optional<Pair> stopped;
        if (ran.end == End::Stopped) {
          stopped = Pair{now.at(kPartial), now.at(kPartialLog)};
          if (!setup.stopsItself) {
            EXPECT_TRUE(holdsRecordsOnTheWayTo(stopped->records, complete.records));
          }
          EXPECT_NE(std::string(stopped->log.begin(), stopped->log.end())
                        .find("The conversion is incomplete: "),
                    std::string::npos);
        }
        if (!metTheFault) {
          EXPECT_EQ(ran.end, setup.stopsItself ? End::Stopped : End::Completed);
        }
        checkFolder(now, before, complete, stopped, ran.end);
        checkNotes(ran, now, before);
        if (ran.end == End::Completed && now.count(kPartial) != 0) {
          EXPECT_TRUE(std::any_of(ran.report.notes.begin(), ran.report.notes.end(),
                                  [](const std::string& note) {
                                    return note.find("could not be removed") != std::string::npos;
                                  }));
        }
        for (size_t folderChanges = 0; folderChanges <= files.unsyncedFolderChanges();
             ++folderChanges) {
          // Only a complete run must have made its files durable; the records of one that
          // stopped may be lost with the sync of their folder.
          const Files crashed = files.crashed({folderChanges, 0}).snapshot();
          const bool completed = ran.end == End::Completed;
          checkFolder(crashed, before, complete, stopped,
                      completed ? std::optional<End>(ran.end) : std::nullopt);
          if (ran.end == End::Failed || ran.end == End::Stopped) {
            EXPECT_EQ(fileIn(crashed, kResult), fileIn(before, kResult));
            EXPECT_EQ(fileIn(crashed, kLog), fileIn(before, kLog));
          }
        }
      }
    }
  }
}

// The run with `free` bytes of free space beside an earlier result and its log: it completes
// with both in place, or fails with every file as it was, none of its own left, and one line
// that says how much room it needed and how much it found. `complete` is the pair of a run
// that told nothing before its confirmation; what this one told is in its log too. Before the
// confirmation the run warns of too little room whenever there is less than the `records`
// bytes of the converted records, and, for a database without repairs (`estimateHolds`),
// whenever it then fails for lack of room. Returns whether the run completed without a warning
// of the room.
bool convertWithFreeSpace(const OldDatabase& db, const Pair& complete, int64_t records,
                          int64_t free, bool estimateHolds) {
  SCOPED_TRACE(testing::Message() << free << " bytes free");
  MemoryFileSystem files;
  db.install(files, "smith");
  files.addFile(kResult, {1, 2, 3});
  files.addFile(kLog, {'o', 'l', 'd', '\n'});
  const Files before = files.snapshot();
  files.limitFreeSpace(free);
  const Ran ran = convert(files);
  const std::vector<std::string>& told = ran.report.beforeConfirmation;
  const std::string warning = "warning: the file system of the current folder has " +
                              std::to_string(free) +
                              " bytes free, less than smith.kjq and its log need: at least " +
                              std::to_string(records) + " bytes for the records";
  const bool warned = std::any_of(
      told.begin(), told.end(), [&](const std::string& note) { return note.starts_with(warning); });
  if (free < records || (estimateHolds && ran.end != End::Completed)) {
    EXPECT_TRUE(warned) << "not warned of the room before the confirmation";
  }
  const auto needed =
      static_cast<int64_t>(complete.records.size() + complete.log.size()) + notesBytes(told);
  if (free >= needed) {
    EXPECT_EQ(ran.end, End::Completed);
    checkFolder(files.snapshot(), before, complete, std::nullopt, End::Completed);
    return !warned;
  }
  EXPECT_EQ(ran.status, kExitPlatformError);
  checkFolder(files.snapshot(), before, complete, std::nullopt, End::Failed);
  EXPECT_EQ(ran.report.notes.size(), 2u);
  if (ran.report.notes.size() != 2) {
    return false;
  }
  EXPECT_TRUE(
      ran.report.notes[0].starts_with("the conversion failed: No space left on device: smith.kjq"))
      << ran.report.notes[0];
  const std::string& line = ran.report.notes[1];
  const std::string start = "smith.kjq and its log need at least ";
  const std::string end =
      " bytes; the file system of the current folder has " + std::to_string(free) + " bytes free";
  EXPECT_TRUE(line.starts_with(start) && line.ends_with(end)) << line;
  const int64_t said = std::stoll(line.substr(start.size()));
  EXPECT_GT(said, free);
  EXPECT_LE(said, needed);
  return false;
}

// A couple, whose result takes 218 bytes: small enough to try every amount of free space, up
// to one at which the run completes without a warning of the room.
TEST(ConversionRunFilesTest, EveryAmountOfFreeSpaceCompletesTheRunOrLeavesEverythingAsItWas) {
  const OldDatabase db = marriedCouple();
  const Pair complete = completePair(db);
  const auto needed = static_cast<int64_t>(complete.records.size() + complete.log.size());
  for (int64_t free = 0;; ++free) {
    ASSERT_LT(free, 4 * needed) << "the room is never enough";
    if (convertWithFreeSpace(db, complete, 2 * 109, free, true)) {
      break;
    }
  }
}

// The largest file the format allows, three collapse repairs appending duplicates. A run of it
// takes half a second under the sanitizers, so the amounts of free space are those that make a
// different write fail: none, half the records, the last converted record and the first
// duplicate, the last duplicate and the first byte of the log, the last byte of the log; and
// the room for all. The log of these runs tells before the confirmation what becomes of the
// earlier result.
TEST(ConversionRunFilesTest, TheLargestDatabaseCompletesOrFailsCleanlyAtEveryBoundaryOfFreeSpace) {
  const OldDatabase db = syntheticDatabase({.persons = 32751, .collapses = 3, .seed = 7}).database;
  const Pair complete = completePair(db);
  const int64_t converted = 32751 * 109;
  const auto result = static_cast<int64_t>(complete.records.size());
  const int64_t both = result + static_cast<int64_t>(complete.log.size()) +
                       notesBytes({"smith.kjq will be replaced; it is kept as smith.kjq.bak, its "
                                   "log as smith.kjq.bak.log (if it holds the new records "
                                   "already, it stays as it is and only its log is replaced)"});
  ASSERT_EQ(result, converted + 3 * 109);
  for (const int64_t free :
       {int64_t{0}, converted / 2, converted - 1, converted, result - 1, result, both - 1}) {
    EXPECT_FALSE(convertWithFreeSpace(db, complete, converted, free, false));
  }
  EXPECT_TRUE(convertWithFreeSpace(db, complete, converted, both, false));
}

// What standard error says, line by line, for each way a run ends beside earlier files.
TEST(ConversionRunFilesTest, StandardErrorNamesWhatWasKeptRemovedOrLeftAsItWas) {
  const Bytes earlier = {1, 2, 3};
  const Bytes earlierLog = {'o', 'l', 'd', '\n'};
  const Bytes stale = {4};
  struct Case {
    const char* what;
    Files before;
    std::string database;  // the name typed: smith, or gen/smith in the folder gen
    // The call that fails, counted back from the run's last, 0 for none. A run ends with the
    // log's rename, the removals of a stale partial pair and the folder's sync.
    int failing;
    bool refused;  // the folder refuses every change
    std::vector<std::string> notes;
  };
  // A complete run ends by naming its pair, the summary of the couple and the next step.
  const auto completed = [](std::vector<std::string> notes) {
    for (const char* line :
         {"the new person file is smith.kjq, its log smith.kjq.log", "person records converted: 2",
          "repairs of pointers and of the deleted chain: 0",
          "collapse repairs: 0; records in the new person file: 2",
          "next: keep smith.DA4 beside smith.kjq (the new product reads the names there); check "
          "the result with: kjdump --verify smith"}) {
      notes.push_back(line);
    }
    return notes;
  };
  const Case cases[] = {
      {"nothing earlier", {}, "smith", 0, false, completed({})},
      {"an earlier result and its log",
       {{kResult, earlier}, {kLog, earlierLog}},
       "smith",
       0,
       false,
       completed(
           {"the earlier smith.kjq is kept as smith.kjq.bak and its log as smith.kjq.bak.log"})},
      {"an earlier log without a result",
       {{kLog, earlierLog}, {kResult + ".bak", stale}},
       "smith",
       0,
       false,
       completed(
           {"the earlier smith.kjq.log, beside no smith.kjq, is kept as smith.kjq.bak2.log"})},
      {"a stale partial pair and the leftovers of a killed run",
       {{kPartial, stale}, {kPartialLog, stale}, {kTemporaryPrefix + "Ab12cZ", stale}},
       "smith",
       0,
       false,
       completed({"removed smith.kjq.tmp-Ab12cZ, left by an earlier run that was killed",
                  "removed smith.kjq.partial.log and smith.kjq.partial, left by an earlier run "
                  "that stopped"})},
      {"a folder that refuses changes",
       {{kResult, earlier}},
       "smith",
       0,
       true,
       {"the conversion failed: Permission denied: smith.kjq (in the current folder). The old "
        "files are unchanged, smith.kjq was not touched, and no file of the run was kept."}},
      {"another folder that refuses changes",
       {},
       "gen/smith",
       0,
       true,
       {"the conversion failed: Permission denied: gen/smith.kjq (in the folder gen). The old "
        "files are unchanged, no gen/smith.kjq was written, and no file of the run was kept."}},
      {"the rename of the log fails",
       {{kResult, earlier}, {kLog, earlierLog}},
       "smith",
       4,
       false,
       {"the conversion failed: Input/output error: smith.kjq.log (in the current folder). The "
        "old files are unchanged, smith.kjq was not touched, and no file of the run was kept."}},
      {"the folder's sync after the renames fails",
       {{kResult, earlier}},
       "smith",
       1,
       false,
       {"the new smith.kjq and smith.kjq.log are in place, but the folder's sync failed "
        "(Input/output error: .), so they may not survive a power loss; run the conversion "
        "again"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = directoryOf(c.database);
    const auto install = [&](MemoryFileSystem& files) {
      files.addDirectory(folder);
      marriedCouple().install(files, c.database);
      for (const auto& [name, bytes] : c.before) {
        files.addFile(folder + name, bytes);
      }
    };
    int calls = 0;
    if (c.failing != 0) {
      MemoryFileSystem files;
      install(files);
      convert(files);
      calls = files.calls();
    }
    MemoryFileSystem files;
    install(files);
    if (c.refused) {
      files.refuseChangesIn(folder);
    }
    if (c.failing != 0) {
      files.failCall(calls + 1 - c.failing);
    }
    VirtualConsole console;
    console.type(c.database);
    console.type("Y");
    FixedClock clock;
    RunReport report;
    try {
      conversionRun(console, files, clock, report);
    } catch (const PlatformError&) {
      EXPECT_TRUE(report.toldWhy);
    }
    EXPECT_EQ(report.notes, c.notes);
  }
}

// NAME.DA1 and name.DA1 in one folder are two databases: each gets its own result beside it
// and reads its own names; an earlier result in another case belongs to the database whose
// person file has its name in that case.
TEST(ConversionRunFilesTest, EachDatabaseGetsItsOwnResult) {
  OldDatabase upper;
  upper.woman("Upper", "Ann");
  const OldDatabase lower = marriedCouple();
  const Bytes upperResult = completePair(upper).records;
  const Bytes lowerResult = completePair(lower).records;
  ASSERT_NE(upperResult, lowerResult);

  MemoryFileSystem files;
  upper.install(files, "NAME");
  lower.install(files, "name");
  for (const char* typed : {"name", "NAME"}) {
    VirtualConsole console;
    console.type(typed);
    console.type("Y");
    FixedClock clock;
    ASSERT_EQ(conversionRun(console, files, clock), kExitCompleted) << typed;
  }
  EXPECT_EQ(files.contents("NAME.kjq"), upperResult);
  EXPECT_EQ(files.contents("name.kjq"), lowerResult);
  EXPECT_FALSE(files.exists("NAME.kjq.bak"));
  EXPECT_FALSE(files.exists("name.kjq.bak"));

  // name.DA1 without its own name file or result: NAME's are not taken for its own.
  MemoryFileSystem alone;
  upper.install(alone, "NAME");
  alone.addFile("NAME.kjq", upperResult);
  alone.addFile("name.DA1", lower.personFile());
  VirtualConsole console;
  console.type("name");
  console.type("Y");
  FixedClock clock;
  RunReport report;
  ASSERT_EQ(conversionRun(console, alone, clock, report), kExitCompleted);
  EXPECT_EQ(alone.contents("NAME.kjq"), upperResult);
  EXPECT_EQ(alone.contents("NAME.DA4"), upper.nameFile());
  EXPECT_TRUE(alone.exists("name.kjq"));
  EXPECT_TRUE(alone.contents("name.DA4").empty());
  ASSERT_FALSE(report.beforeConfirmation.empty());
  EXPECT_TRUE(report.beforeConfirmation.front().starts_with("warning: name.DA4 was not found"))
      << report.beforeConfirmation.front();
}

// The longest name a run gives a file is NAME.kjq.partial.log: a NAME of 239 bytes converts,
// one of 240 is refused before the confirmation and nothing is written.
TEST(ConversionRunFilesTest, ANameConvertsWhenEveryNameBesideItsResultFits) {
  for (const size_t length : {size_t{239}, size_t{240}}) {
    SCOPED_TRACE(testing::Message() << "a name of " << length << " bytes");
    const std::string name(length, 'n');
    MemoryFileSystem files;
    marriedCouple().install(files, name);
    const Files before = files.snapshot();
    VirtualConsole console;
    console.type(name);
    console.type("Y");
    FixedClock clock;
    if (length == 239) {
      EXPECT_EQ(conversionRun(console, files, clock), kExitCompleted);
      EXPECT_EQ(files.contents(name + ".kjq"), completePair(marriedCouple()).records);
      continue;
    }
    try {
      conversionRun(console, files, clock);
      ADD_FAILURE() << "converted";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.error(), "File name too long");
      EXPECT_TRUE(e.file().starts_with(name + ".kjq.partial.log")) << e.file();
    }
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                  "Input path and name of .DA1 file (no extension) ? " + name.substr(0, 30),
                  name.substr(30, 80), name.substr(110, 80), name.substr(190), ""}));
    EXPECT_EQ(files.snapshot(), before);
  }
}

// A complete run syncs its two files and then their folder, once each; a missing name text
// file created beside the result adds its own.
TEST(ConversionRunFilesTest, ARunSyncsEachOfItsFilesAndTheFolderOnce) {
  struct Case {
    const char* what;
    bool nameFile;
    int fileSyncs;
    int folderSyncs;
  };
  const Case cases[] = {{"with smith.DA4", true, 2, 1}, {"without smith.DA4", false, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.addFile("smith.DA1", marriedCouple().personFile());
    if (c.nameFile) {
      files.addFile("smith.DA4", marriedCouple().nameFile());
    }
    files.addFile(kResult, {1, 2, 3});
    files.addFile(kLog, {4});
    EXPECT_EQ(convert(files).end, End::Completed);
    EXPECT_EQ(files.fileSyncs(), c.fileSyncs);
    EXPECT_EQ(files.folderSyncs(), c.folderSyncs);
  }
}

// A stop signal that arrives while the log, the last file, is synced still stops the run:
// nothing has taken its place yet. Returns 0 when it does.
int stopWhileTheLogIsSynced() {
  catchStopRequests();
  MemoryFileSystem files;
  marriedCouple().install(files, "smith");
  files.addFile(kResult, {1, 2, 3});
  files.afterEachChange([&] {
    if (files.fileSyncs() == 2 && !stopRequested()) {
      ::raise(SIGTERM);
    }
  });
  const Ran ran = convert(files);
  const bool stopped = ran.status == 128 + SIGTERM && ran.end == End::Stopped &&
                       files.contents(kResult) == Bytes{1, 2, 3} && !files.exists(kLog);
  return stopped ? 0 : 1;
}

// In a child process, since the signal's note lasts.
TEST(ConversionRunFilesDeathTest, AStopSignalDuringTheLastSyncBeforeTheRenamesStopsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "a signal raised in the process is a POSIX stop request; Windows' come from "
                  "the console, whose Ctrl-C the end-to-end tests send";
#endif
  EXPECT_EXIT(std::exit(stopWhileTheLogIsSynced()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kjconv
