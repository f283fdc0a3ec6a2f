// Times two builds of kjconv on the same databases:
//
//   compare_runs REFERENCE CURRENT FOLDER [RUNS]
//
// converts every database listed in FOLDER/databases (written by make_bench_databases) RUNS
// times with each binary, the two taking turns, each run a whole process with the answers
// piped in and its output discarded. For each database it prints the median time of a run of
// each binary, the median ratio of the current binary's time to the reference's over the runs
// paired in turn, the peak memory of each (the largest resident set of any of its runs, as
// wait4 reports it) and whether every run wrote the same new person file.
//
// The program itself stays small: the resident set a child reports includes what it had
// before it started the binary.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
  double milliseconds = 0;
  double peakMegabytes = 0;
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// One conversion of `database` by `binary`; throws unless it completes.
Run convert(const std::string& binary, const std::string& database) {
  int input[2];
  if (::pipe(input) != 0) {
    fail("pipe");
  }
  const int discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (discard < 0) {
    fail("/dev/null");
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    fail("fork");
  }
  if (child == 0) {
    if (::dup2(input[0], STDIN_FILENO) < 0 || ::dup2(discard, STDOUT_FILENO) < 0 ||
        ::dup2(discard, STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    ::close(input[0]);
    ::close(input[1]);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(discard);
  const std::string answers = database + "\nY\n";
  const bool written =
      ::write(input[1], answers.data(), answers.size()) == static_cast<ssize_t>(answers.size());
  ::close(input[1]);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) {
    fail("wait4");
  }
  const auto end = std::chrono::steady_clock::now();
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(binary + " did not complete the conversion of " + database);
  }
  return Run{std::chrono::duration<double, std::milli>(end - start).count(),
             static_cast<double>(usage.ru_maxrss) / 1024.0};  // ru_maxrss is in KiB
}

// Every file of the database but its two old files, so that each run starts alike.
void removeResults(const fs::path& folder, const std::string& name) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(name + ".") && file != name + ".DA1" && file != name + ".DA4") {
      fs::remove(entry.path());
    }
  }
}

bool sameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  if (!first || !second) {
    return false;
  }
  std::vector<char> blockA(1 << 16);
  std::vector<char> blockB(1 << 16);
  for (;;) {
    first.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
    second.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
    if (first.gcount() != second.gcount() ||
        !std::equal(blockA.begin(), blockA.begin() + first.gcount(), blockB.begin())) {
      return false;
    }
    if (first.gcount() == 0) {
      return true;
    }
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void compare(const std::string& reference, const std::string& current, const fs::path& folder,
             int runs) {
  std::ifstream list(folder / "databases");
  if (!list) {
    throw std::runtime_error("no list of databases in " + folder.string());
  }
  std::printf("%-12s %12s %12s %10s %10s %10s  %s\n", "database", "reference ms", "current ms",
              "ratio", "ref MB", "cur MB", "new person file");
  std::vector<std::string> legend;
  for (std::string line; std::getline(list, line);) {
    const std::string name = line.substr(0, line.find('\t'));
    legend.push_back(name + ": " + line.substr(line.find('\t') + 1));
    const std::string database = (folder / name).string();
    const fs::path result = database + ".kjq";
    const fs::path referenceResult = database + "-reference.kjq";

    std::array<std::vector<double>, 2> times;
    std::array<double, 2> peaks{};
    std::vector<double> ratios;
    bool same = true;
    for (int run = 0; run < runs; ++run) {
      std::array<double, 2> pair{};
      // The binary that goes first changes from run to run.
      for (int turn = 0; turn < 2; ++turn) {
        const int which = (run + turn) % 2;  // 0 the reference, 1 the current binary
        removeResults(folder, name);
        const Run done = convert(which == 0 ? reference : current, database);
        times[which].push_back(done.milliseconds);
        peaks[which] = std::max(peaks[which], done.peakMegabytes);
        pair[which] = done.milliseconds;
        // The reference's first file is kept; every other run must write the same bytes.
        if (run == 0 && turn == 0) {
          fs::rename(result, referenceResult);
        } else {
          same = same && sameBytes(result, referenceResult);
        }
      }
      ratios.push_back(pair[1] / pair[0]);
    }
    removeResults(folder, name);
    fs::remove(referenceResult);
    std::printf("%-12s %12.1f %12.1f %10.3f %10.1f %10.1f  %s\n", name.c_str(), median(times[0]),
                median(times[1]), median(ratios), peaks[0], peaks[1], same ? "same" : "DIFFERENT");
    std::fflush(stdout);
  }
  std::printf("\nratio: current over reference, the median over %d runs of each\n", runs);
  for (const std::string& line : legend) {
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: compare_runs REFERENCE CURRENT FOLDER [RUNS]\n";
    return 2;
  }
  const int runs = argc == 5 ? std::atoi(argv[4]) : 7;
  if (runs < 1) {
    std::cerr << "compare_runs: RUNS must be 1 or more\n";
    return 2;
  }
  // A binary that ends before it has read its answers must not end this program.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    compare(argv[1], argv[2], argv[3], runs);
  } catch (const std::exception& e) {
    std::cerr << "compare_runs: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
