# Build into build/, run the utility, run the tests; `make sanitize` repeats the tests
# under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/. `make bench` times
# conversions of generated databases in a Release build of its own, build-bench/;
# `make bench-compare REF=<commit>` builds that commit's kjconv in build-bench-compare/ and
# times it against this tree's on the same generated databases, BENCH_RUNS runs each;
# `make sample` rewrites the sample database in examples/; `make fuzz` builds the libFuzzer
# targets with clang++ in build-fuzz/ and runs each for FUZZ_SECONDS.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test sanitize bench bench-compare sample fuzz clean

all: build/CMakeCache.txt
	cmake --build build -j $(JOBS)

build/CMakeCache.txt:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release

run: all
	./build/kjconv

test: all
	ctest --test-dir build --output-on-failure -j $(JOBS)

build-asan/CMakeCache.txt:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKJCONV_SANITIZE=ON

sanitize: build-asan/CMakeCache.txt
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

build-bench/CMakeCache.txt:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKJCONV_BENCH=ON

bench: build-bench/CMakeCache.txt
	cmake --build build-bench -j $(JOBS) --target conversion_bench
	./build-bench/conversion_bench --benchmark_counters_tabular=true

BENCH_RUNS ?= 7
COMPARE = build-bench-compare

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
	./build-bench/make_bench_databases $(COMPARE)/databases && \
	./build-bench/compare_runs $$ref/build/kjconv build-bench/kjconv $(COMPARE)/databases \
	  $(BENCH_RUNS)

sample: all
	./build/make_sample

FUZZ_SECONDS ?= 25
# One run of a target longer than this many seconds is reported as a hang.
FUZZ_TIMEOUT ?= 10
FUZZ_TARGETS = kjconv_name_item_fuzzer kjconv_conversion_fuzzer kjconv_fuzz_seeds
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1

build-fuzz/CMakeCache.txt:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DKJCONV_FUZZ=ON

# New corpus inputs go to build-fuzz/corpus/, crashing inputs to build-fuzz/artifacts/; the
# inputs kept in fuzz/regressions/ are only read.
fuzz: build-fuzz/CMakeCache.txt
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
	rm -rf build build-asan build-bench build-fuzz $(COMPARE)
