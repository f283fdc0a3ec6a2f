# Build into build/, run the utility, run the tests; `make sanitize` repeats the tests
# under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/. `make bench` times
# conversions of generated databases in a Release build of its own, build-bench/;
# `make sample` rewrites the sample database in examples/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test sanitize bench sample clean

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

sample: all
	./build/make_sample

clean:
	rm -rf build build-asan build-bench
