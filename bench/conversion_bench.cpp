// Converts synthetic databases end to end, through the same run as the utility (the disk file
// layer included), and reports for each the time of every phase and the peak memory of the
// utility itself; then times the ordering of the largest file's sort keys by itself.
//
// The phases are timed from the console: the run prints a fixed line between any two of its
// phases, and the console below notes the moment each of those lines ends. The peak memory is
// that of the built kjconv, run as a child process on the same files with the two answers
// piped in.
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
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/disk_file_system.h"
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
// and the empty line that opens the progress line; the progress line ends once every rank is
// written.
enum Mark { Confirmed, Copied, CollapsesChecked, IndexPrepared, TablesFilled, RanksWritten };
constexpr int kMarks = 6;

struct LineMark {
  Mark mark;
  std::string_view start;
  bool exact;  // the whole line, not only its start
};
constexpr std::array<LineMark, 5> kLineMarks = {{
    {Copied, "Database copied; total records:", false},
    {CollapsesChecked, "Total database records:", false},
    {IndexPrepared, "Preparing index.  Please wait . . .", true},
    {TablesFilled, "", true},
    {RanksWritten, "Processing record:", false},
}};

// Redirected output: answers the two questions and notes the end of each phase.
class PhaseTimingConsole : public Console {
 public:
  explicit PhaseTimingConsole(std::string database) : replies_{std::move(database), "Y"} {}

  bool rewritesInPlace() const override { return false; }

  // Every phase seen ending, in order.
  bool complete() const { return next_ == kLineMarks.size(); }
  double seconds(Mark from, Mark to) const {
    return std::chrono::duration<double>(marks_[to] - marks_[from]).count();
  }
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
    if (discard < 0 || ::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(discard, STDOUT_FILENO) < 0) {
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

  std::array<double, 4> phases{};
  int repairs = 0;
  for (auto _ : state) {
    PhaseTimingConsole console(database);
    DiskFileSystem files;
    SystemClock clock;
    if (conversionRun(console, files, clock) != kExitCompleted || !console.complete()) {
      state.SkipWithError("the conversion did not complete");
      return;
    }
    phases[0] += console.seconds(Confirmed, Copied);
    phases[1] += console.seconds(Copied, CollapsesChecked);
    phases[2] += console.seconds(IndexPrepared, TablesFilled);
    phases[3] += console.seconds(TablesFilled, RanksWritten);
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
  state.counters["alpha_ms"] = perRun(phases[3]);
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
