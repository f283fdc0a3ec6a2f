# Build into build/, run the utility, run the tests; `make sanitize` repeats the tests
# under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test sanitize clean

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

clean:
	rm -rf build build-asan
