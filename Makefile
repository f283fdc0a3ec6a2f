# `make` and `make run` build the utility into build/, without the tests (so without GoogleTest)
# and without -Werror; `make install` copies kjconv and kjdump to $(PREFIX)/bin and their manual
# pages to $(PREFIX)/share/man/man1. `make test` builds and runs every test in build-test/, and
# `make test WERROR=ON` treats warnings as errors. The developer targets treat warnings as errors
# unless WERROR=OFF: `make sanitize` repeats the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/; `make fuzz` builds the libFuzzer targets with
# clang++ in build-fuzz/ and runs each for FUZZ_SECONDS. `make bench` times conversions of
# generated databases in a Release build of its own, build-bench/; `make bench-compare
# REF=<commit>` builds that commit's kjconv in build-bench-compare/ and times it against this
# tree's on the same generated databases in BENCH_FOLDER, BENCH_RUNS runs each; `make sample`
# rewrites the sample database in examples/; `make coverage` runs the tests in build-coverage/
# and prints the line and branch coverage of each source folder. `make windows` cross-compiles
# build-windows/kjconv.exe and kjdump.exe with MinGW-w64; `make test-windows` builds the tests
# for Windows in build-windows-test/, runs them under Wine, and converts the sample and the
# generated databases with both builds to compare what they give; `make dist` writes the
# release archives into dist/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all run install test sanitize bench bench-compare sample fuzz coverage windows \
  test-windows dist clean

all: build/CMakeCache.txt
	cmake --build build -j $(JOBS)

build/CMakeCache.txt:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF

run: all
	./build/kjconv

install: all
	cmake --install build --prefix $(PREFIX)

# build-test/, build-asan/ and build-fuzz/ are configured on every run, so that each gets the
# WERROR asked for.
TEST_TREE = cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DKJCONV_WERROR=$(or $(WERROR),OFF)

test:
	$(TEST_TREE)
	cmake --build build-test -j $(JOBS)
	ctest --test-dir build-test --output-on-failure --no-tests=error -j $(JOBS)

sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKJCONV_SANITIZE=ON \
	  -DKJCONV_WERROR=$(or $(WERROR),ON)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure --no-tests=error -j $(JOBS)

build-bench/CMakeCache.txt:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKJCONV_BENCH=ON

bench: build-bench/CMakeCache.txt
	cmake --build build-bench -j $(JOBS) --target conversion_bench
	./build-bench/conversion_bench --benchmark_counters_tabular=true

BENCH_RUNS ?= 7
COMPARE = build-bench-compare
# Where the databases are written and converted: BENCH_FOLDER=/dev/shm/kjconv-bench times the
# runs on a RAM disk.
BENCH_FOLDER ?= $(COMPARE)/databases

# The commit is taken from the repository as it is (git archive) into a folder named after
# it, built once and kept; the databases are written afresh.
bench-compare: build-bench/CMakeCache.txt
	@test -n "$(REF)" || { echo "usage: make bench-compare REF=<commit>" >&2; exit 2; }
	@commit=$$(git rev-parse --verify --quiet "$(REF)^{commit}") || \
	  { echo "bench-compare: $(REF) is no commit" >&2; exit 2; }; \
	ref=$(COMPARE)/$$commit; \
	if [ ! -d $$ref/src ]; then \
	  rm -rf $$ref/src.part && mkdir -p $$ref/src.part && \
	  git archive $$commit | tar -x -C $$ref/src.part && mv $$ref/src.part $$ref/src || exit 1; \
	fi; \
	cmake -S $$ref/src -B $$ref/build -DCMAKE_BUILD_TYPE=Release >/dev/null && \
	cmake --build $$ref/build -j $(JOBS) --target kjconv && \
	cmake --build build-bench -j $(JOBS) --target kjconv make_bench_databases compare_runs && \
	./build-bench/make_bench_databases $(BENCH_FOLDER) && \
	./build-bench/compare_runs $$ref/build/kjconv build-bench/kjconv $(BENCH_FOLDER) \
	  $(BENCH_RUNS)

sample:
	$(TEST_TREE)
	cmake --build build-test -j $(JOBS) --target make_sample
	./build-test/make_sample

FUZZ_SECONDS ?= 25
# One run of a target longer than this many seconds is reported as a hang.
FUZZ_TIMEOUT ?= 10
FUZZ_TARGETS = kjconv_name_item_fuzzer kjconv_conversion_fuzzer kjconv_fuzz_seeds
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1

# New corpus inputs go to build-fuzz/corpus/, crashing inputs to build-fuzz/artifacts/; the
# inputs kept in fuzz/regressions/ are only read.
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DBUILD_TESTING=OFF -DKJCONV_FUZZ=ON -DKJCONV_WERROR=$(or $(WERROR),ON)
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	mkdir -p build-fuzz/corpus/name_item build-fuzz/corpus/conversion build-fuzz/artifacts
	./build-fuzz/kjconv_fuzz_seeds build-fuzz/corpus/conversion build-fuzz/corpus/name_item
	./build-fuzz/kjconv_name_item_fuzzer $(FUZZ_FLAGS) -max_len=256 \
	  -artifact_prefix=build-fuzz/artifacts/name_item- \
	  build-fuzz/corpus/name_item fuzz/regressions/name_item
	./build-fuzz/kjconv_conversion_fuzzer $(FUZZ_FLAGS) -max_len=16384 \
	  -artifact_prefix=build-fuzz/artifacts/conversion- \
	  build-fuzz/corpus/conversion fuzz/regressions/conversion

# gcovr comes from Debian's packages and is installed when missing. The counters of earlier runs
# are removed before the tests, so the figures are those of one run of the current code; a
# failing test still gives the figures, and then fails the target.
# The run under a file size limit cannot write its counters whole, which spoils the counters of
# every later run of the utility: it is left out of the coverage run.
COVERAGE_SKIPPED = AFileSizeLimitEndsTheRunAndKeepsTheEarlierResult

coverage:
	command -v gcovr >/dev/null || { \
	  sudo_cmd=""; [ "$$(id -u)" -eq 0 ] || sudo_cmd="sudo"; \
	  install="$$sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq gcovr"; \
	  $$install || { $$sudo_cmd apt-get update -qq && $$install; }; }
	cmake -S . -B build-coverage -DCMAKE_BUILD_TYPE=Debug -DKJCONV_COVERAGE=ON
	cmake --build build-coverage -j $(JOBS)
	find build-coverage -name '*.gcda' -delete
	status=0; \
	GCOV_ERROR_FILE=build-coverage/gcov-errors.log ctest --test-dir build-coverage \
	  --output-on-failure --no-tests=error -j $(JOBS) -E $(COVERAGE_SKIPPED) || status=$$?; \
	gcovr --root . --json build-coverage/coverage.json --exclude-throw-branches \
	  --exclude-unreachable-branches -j $(JOBS) build-coverage && \
	python3 testing/coverage_table.py . build-coverage/coverage.json && exit $$status

WINDOWS_TOOLCHAIN = cmake/mingw-w64-x86_64.cmake
# GoogleTest for the Windows tests is built from these sources (Debian's googletest package).
GTEST_SOURCES ?= /usr/src/googletest
# Wine keeps the Windows it runs the tests in inside the test tree, and says nothing of itself.
WINE_ENV = WINEPREFIX=$(CURDIR)/build-windows-test/wine WINEDEBUG=-all

windows:
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKJCONV_WERROR=$(or $(WERROR),ON)
	cmake --build build-windows -j $(JOBS)

# The wine server is started once and kept for the whole run (a first test that starts it would
# hold its output pipe open, and CTest would wait out its time limit), and stopped at the end.
# Now and then Wine fails to start a test program at all (it ends at once, without a line of
# output), so a failed test is run once more; a test that fails twice fails the run.
test-windows:
	cmake -S . -B build-windows-test -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=Release -DKJCONV_GTEST_SOURCES=$(GTEST_SOURCES) \
	  -DKJCONV_WERROR=$(or $(WERROR),ON)
	cmake --build build-windows-test -j $(JOBS)
	$(TEST_TREE)
	cmake --build build-test -j $(JOBS) --target kjconv make_bench_databases
	mkdir -p build-windows-test/wine
	$(WINE_ENV) wineserver -p || true  # one may run from an earlier run already
	$(WINE_ENV) wine cmd /c exit
	status=0; \
	$(WINE_ENV) ctest --test-dir build-windows-test --output-on-failure --no-tests=error \
	  --repeat until-pass:2 -j $(JOBS) || status=$$?; \
	rm -rf build-windows-test/databases && \
	./build-test/make_bench_databases build-windows-test/databases >/dev/null && \
	cp examples/ASHCROFT.DA1 examples/ASHCROFT.DA4 build-windows-test/databases/ && \
	$(WINE_ENV) testing/compare_builds.sh build-test/kjconv build-windows-test/kjconv.exe \
	  build-windows-test/databases || status=1; \
	$(WINE_ENV) wineserver -k; \
	exit $$status

VERSION = $(shell sed -n 's/^project.kjconv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
MAN_PAGES = man/kjconv.1 man/kjdump.1
DIST_FILES = README.md LICENSE examples/ASHCROFT.DA1 examples/ASHCROFT.DA4

# A zip for Windows (both programs, the README, the licence and the sample database) and a
# tarball of static Linux programs with the same and the manual pages, each in a folder of its
# version. The static programs link libedit and the terminal library in; the link fails rather
# than giving a tarball of programs that need shared libraries.
dist: windows
	cmake -S . -B build-static -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCMAKE_EXE_LINKER_FLAGS=-static
	cmake --build build-static -j $(JOBS)
	rm -rf dist && mkdir -p dist/kjconv-$(VERSION)-windows-x86_64 dist/kjconv-$(VERSION)-linux-x86_64
	cp build-windows/kjconv.exe build-windows/kjdump.exe $(DIST_FILES) \
	  dist/kjconv-$(VERSION)-windows-x86_64/
	cp build-static/kjconv build-static/kjdump $(DIST_FILES) $(MAN_PAGES) \
	  dist/kjconv-$(VERSION)-linux-x86_64/
	cd dist && cmake -E tar cf kjconv-$(VERSION)-windows-x86_64.zip --format=zip \
	  kjconv-$(VERSION)-windows-x86_64
	cd dist && cmake -E tar czf kjconv-$(VERSION)-linux-x86_64.tar.gz kjconv-$(VERSION)-linux-x86_64
	rm -rf dist/kjconv-$(VERSION)-windows-x86_64 dist/kjconv-$(VERSION)-linux-x86_64
	@ls -l dist

clean:
	rm -rf build build-test build-asan build-bench build-fuzz build-coverage build-windows \
	  build-windows-test build-static dist $(COMPARE)
