# `make` and `make run` build the utility into build/, without the tests (so without GoogleTest)
# and without -Werror; `make install` copies kjconv and kjdump to $(PREFIX)/bin. `make test`
# builds and runs every test in build-test/, and `make test WERROR=ON` treats warnings as
# errors. The developer targets treat warnings as errors unless WERROR=OFF: `make sanitize`
# repeats the tests under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/;
# `make fuzz` builds the libFuzzer targets with clang++ in build-fuzz/ and runs each for
# FUZZ_SECONDS. `make bench` times conversions of generated databases in a Release build of its
# own, build-bench/; `make sample` rewrites the sample database in examples/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all run install test sanitize bench sample fuzz clean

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

clean:
	rm -rf build build-test build-asan build-bench build-fuzz
