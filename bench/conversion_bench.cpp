// Converts synthetic databases end to end, through the same run as the utility (the disk file
// layer included), and reports for each the time of every phase and the peak memory of the
// utility itself; then times the ordering of the largest file's sort keys by itself.
//
// The phases up to the ordering are timed from the console: the run prints a fixed line
// between any two of them, and the console below notes the moment each of those lines ends.
// The phases after it are timed from the files: the first write of the new person file ends
// the ordering, the start of its sync ends the writing, the end of its sync ends the sync, and
// the run's return ends the commit (the log, the renames and the folder's sync). The peak
// memory is that of the built kjconv, run as a child process on the same files with the two
// answers piped in.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/disk_file_system.h"
#include "console/files/platform_files.h"
#include "console/screen/console.h"
#include "console/system/clock.h"
#include "index/alphabetical_index.h"
#include "index/index_tables.h"
#include "index/sort_key.h"
#include "kjconv/conversion_run.h"
#include "newdb/new_person_record.h"
#include "olddb/name_text_file.h"
#include "testing/synthetic_database.h"
#include "testing/temporary_directory.h"

namespace kjconv {
namespace {

using Moment = std::chrono::steady_clock::time_point;

// Where the phases of the run end, in order: the line that follows each phase. The index
// tables are filled, and the sort keys built and sorted, between the line "Preparing index"
// and the empty line that opens the progress line.
enum Mark { Confirmed, Copied, CollapsesChecked, IndexPrepared, TablesFilled };
constexpr int kMarks = 5;

struct LineMark {
  Mark mark;
  std::string_view start;
  bool exact;  // the whole line, not only its start
};
constexpr std::array<LineMark, 4> kLineMarks = {{
    {Copied, "Database copied; total records:", false},
    {CollapsesChecked, "Total database records:", false},
    {IndexPrepared, "Preparing index.  Please wait . . .", true},
    {TablesFilled, "", true},
}};

// Redirected output: answers the two questions and notes the end of each phase.
class PhaseTimingConsole : public Console {
 public:
  explicit PhaseTimingConsole(std::string database) : replies_{std::move(database), "Y"} {}

  bool rewritesInPlace() const override { return false; }

  // Every phase seen ending, in order.
  bool complete() const { return next_ == kLineMarks.size(); }
  Moment at(Mark mark) const { return marks_[mark]; }
  int repairs() const { return repairs_; }

 protected:
  void putText(int, int, std::string_view text) override { line_ += text; }
  void putLineEnd() override {
    const std::string_view line = line_;
    repairs_ += line.starts_with("Collapse #") ? 1 : 0;
    if (next_ < kLineMarks.size()) {
      const LineMark& expected = kLineMarks[next_];
      if (expected.exact ? line == expected.start : line.starts_with(expected.start)) {
        marks_[expected.mark] = std::chrono::steady_clock::now();
        ++next_;
      }
    }
    line_.clear();
  }
  void putClear() override {}
  void putCursorMove(int, int, int) override {}
  int getByte() override {
    if (typedPosition_ == typed_.size()) {
      if (answered_ == replies_.size()) {
        return kEndOfInput;
      }
      typed_ = replies_[answered_++] + "\n";
      typedPosition_ = 0;
      if (answered_ == replies_.size()) {
        marks_[Confirmed] = std::chrono::steady_clock::now();
      }
    }
    return static_cast<unsigned char>(typed_[typedPosition_++]);
  }
  bool echoesInput() const override { return false; }

 private:
  std::array<std::string, 2> replies_;
  size_t answered_ = 0;
  std::string typed_;
  size_t typedPosition_ = 0;
  std::string line_;
  size_t next_ = 0;
  std::array<Moment, kMarks> marks_{};
  int repairs_ = 0;
};

// The moments the run's new person file is first written, its sync starts and its sync ends.
struct ResultMoments {
  Moment firstWrite{};
  Moment syncStart{};
  Moment syncEnd{};
};

// An open file whose writes and syncs note their moments.
class TimedFile : public PlatformFile {
 public:
  TimedFile(std::unique_ptr<PlatformFile> file, ResultMoments* moments)
      : file_(std::move(file)), moments_(moments) {}

  const std::string& path() const override { return file_->path(); }
  FileStatus status() override { return file_->status(); }
  size_t readAt(int64_t offset, std::span<uint8_t> out) override {
    return file_->readAt(offset, out);
  }
  void writeAt(int64_t offset, std::span<const uint8_t> bytes) override {
    if (moments_ != nullptr && moments_->firstWrite == Moment{}) {
      moments_->firstWrite = std::chrono::steady_clock::now();
    }
    file_->writeAt(offset, bytes);
  }
  void syncData() override {
    if (moments_ != nullptr) {
      moments_->syncStart = std::chrono::steady_clock::now();
    }
    file_->syncData();
    if (moments_ != nullptr) {
      moments_->syncEnd = std::chrono::steady_clock::now();
    }
  }
  void startWriteBack(int64_t offset, int64_t length) override {
    file_->startWriteBack(offset, length);
  }
  bool tryLock() override { return file_->tryLock(); }

 private:
  std::unique_ptr<PlatformFile> file_;
  ResultMoments* moments_;  // null for every file but the new person file
};

// The system's files, the first temporary file of the run (the new person file; its log comes
// second) timed.
class TimedFiles : public PlatformFiles {
 public:
  TimedFiles() : system_(systemFiles()) {}

  const ResultMoments& moments() const { return moments_; }

  std::unique_ptr<PlatformFile> openForReading(const std::string& path, bool followLinks) override {
    return system_->openForReading(path, followLinks);
  }
  std::unique_ptr<PlatformFile> createNew(const std::string& path) override {
    return system_->createNew(path);
  }
  std::unique_ptr<PlatformFile> createTemporary(const std::string& prefix,
                                                const std::string& permissionsOf) override {
    std::unique_ptr<PlatformFile> file = system_->createTemporary(prefix, permissionsOf);
    ResultMoments* moments = temporaries_++ == 0 ? &moments_ : nullptr;
    return std::make_unique<TimedFile>(std::move(file), moments);
  }
  void rename(const std::string& from, const std::string& to) override {
    system_->rename(from, to);
  }
  Linked link(const std::string& path, const std::string& copy) override {
    return system_->link(path, copy);
  }
  void syncFolder(const std::string& directory) override { system_->syncFolder(directory); }
  std::optional<FileStatus> entryStatus(const std::string& path) override {
    return system_->entryStatus(path);
  }
  bool remove(const std::string& path) override { return system_->remove(path); }
  bool removeIfEmptyFile(const std::string& path, const FileIdentity& identity) override {
    return system_->removeIfEmptyFile(path, identity);
  }
  std::optional<std::string> resolvedFolder(const std::string& directory) override {
    return system_->resolvedFolder(directory);
  }
  std::optional<int64_t> freeSpace(const std::string& directory) override {
    return system_->freeSpace(directory);
  }
  bool folderExists(const std::string& directory) override {
    return system_->folderExists(directory);
  }
  std::optional<std::string> whyNoNewEntries(const std::string& directory) override {
    return system_->whyNoNewEntries(directory);
  }
  std::vector<FolderEntry> listFolder(const std::string& directory) override {
    return system_->listFolder(directory);
  }

 private:
  std::unique_ptr<PlatformFiles> system_;
  ResultMoments moments_;
  int temporaries_ = 0;
};

struct ProcessRun {
  int status = -1;  // the exit status, -1 when the process did not exit
  double peakMegabytes = 0;
  double seconds = 0;
};

// Runs the built utility on `database` with its two answers piped in and its output
// discarded.
ProcessRun runUtility(const std::string& database) {
  int input[2];
  if (::pipe(input) != 0) {
    throw std::runtime_error("cannot create a pipe");
  }
  const Moment start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("cannot start kjconv");
  }
  if (child == 0) {
    const int discard = ::open("/dev/null", O_WRONLY);
    if (discard < 0 || ::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(discard, STDOUT_FILENO) < 0 ||
        ::dup2(discard, STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(input[1]);
    ::execl(KJCONV_BINARY, KJCONV_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  const std::string answers = database + "\nY\n";
  const bool written =
      ::write(input[1], answers.data(), answers.size()) == static_cast<ssize_t>(answers.size());
  ::close(input[1]);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !written) {
    throw std::runtime_error("lost the kjconv process");
  }
  ProcessRun run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  return run;
}

// Arguments: persons, cousin marriages (each one collapse to repair).
void convertDatabase(benchmark::State& state) {
  const int persons = static_cast<int>(state.range(0));
  const int collapses = static_cast<int>(state.range(1));
  const TemporaryDirectory folder;
  const std::string database = folder / "SYNTH";
  syntheticDatabase(
      {.persons = persons, .collapses = collapses, .deleted = persons / 200, .seed = 2024})
      .database.writeFiles(database);

  std::array<double, 7> phases{};
  int repairs = 0;
  for (auto _ : state) {
    PhaseTimingConsole console(database);
    TimedFiles timed;
    DiskFileSystem files(timed);
    SystemClock clock;
    if (conversionRun(console, files, clock) != kExitCompleted || !console.complete()) {
      state.SkipWithError("the conversion did not complete");
      return;
    }
    const Moment end = std::chrono::steady_clock::now();
    const ResultMoments& result = timed.moments();
    const Moment moments[] = {console.at(Confirmed),
                              console.at(Copied),
                              console.at(CollapsesChecked),
                              console.at(TablesFilled),
                              result.firstWrite,
                              result.syncStart,
                              result.syncEnd,
                              end};
    for (size_t phase = 0; phase < phases.size(); ++phase) {
      // The index tables start after the line that announces them.
      const Moment from = phase == 2 ? console.at(IndexPrepared) : moments[phase];
      phases[phase] += std::chrono::duration<double>(moments[phase + 1] - from).count();
    }
    repairs = console.repairs();
  }

  const ProcessRun process = runUtility(database);
  if (process.status != kExitCompleted) {
    state.SkipWithError("kjconv did not complete");
    return;
  }
  const auto perRun = [](double seconds) {
    return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
  };
  state.counters["records_ms"] = perRun(phases[0]);
  state.counters["collapse_ms"] = perRun(phases[1]);
  state.counters["tables_ms"] = perRun(phases[2]);
  state.counters["order_ms"] = perRun(phases[3]);
  state.counters["write_ms"] = perRun(phases[4]);
  state.counters["sync_ms"] = perRun(phases[5]);
  state.counters["commit_ms"] = perRun(phases[6]);
  state.counters["repairs"] = repairs;
  state.counters["process_ms"] = process.seconds * 1000.0;
  state.counters["peak_MB"] = process.peakMegabytes;
}

BENCHMARK(convertDatabase)
    ->ArgNames({"persons", "collapses"})
    ->Args({1000, 3})
    ->Args({8000, 5})
    ->Args({32751, 10})
    ->Args({16000, 1000})
    ->Args({30000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The sort keys of the largest file the format allows, the one converted above, as the index
// phase builds them from the converted file.
SortKeys largestFileKeys() {
  const TemporaryDirectory folder;
  const std::string database = folder / "SYNTH";
  syntheticDatabase({.persons = 32751, .collapses = 10, .deleted = 163, .seed = 2024})
      .database.writeFiles(database);
  PhaseTimingConsole console(database);
  DiskFileSystem files;
  SystemClock clock;
  if (conversionRun(console, files, clock) != kExitCompleted) {
    throw std::runtime_error("the conversion did not complete");
  }
  const std::unique_ptr<File> converted = files.openForReading(database + ".kjq");
  const int count = countNewRecords(*converted);
  const NameTextFile names =
      loadNameTextFile(*files.openForReading(database + ".DA4", kReachableNameBytes));
  return buildSortKeys(fillIndexTables(*converted, count), names, count);
}

// The keys put in order of bucket and key.
void sortLargestFileKeys(benchmark::State& state) {
  const SortKeys keys = largestFileKeys();
  for (auto _ : state) {
    benchmark::DoNotOptimize(recordsByKey(keys));
  }
}

// The whole order of the index: the keys sorted, then the insertion replayed on them.
void orderLargestFile(benchmark::State& state) {
  const SortKeys keys = largestFileKeys();
  for (auto _ : state) {
    PhaseTimingConsole console("");
    benchmark::DoNotOptimize(orderRecords(keys, console));
  }
}

BENCHMARK(sortLargestFileKeys)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(orderLargestFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace kjconv

BENCHMARK_MAIN();
