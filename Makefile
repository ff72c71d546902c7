# The two commands of the README: `make run` and `make test`. Both install any
# missing Debian package first, then configure and build.

# The build folders are the CMake presets' (CMakePresets.json), one per preset,
# so that switching between make run and make test never rebuilds the other's
# tree or changes its flags: build/ holds the program alone (default), build-dev/
# the program and its tests with warnings as errors (dev).
BUILD_DIR  := build
DEV_DIR    := build-dev
ASAN_DIR   := build-asan
FUZZ_DIR   := build-fuzz
# Seconds per fuzz target: FUZZ_SECONDS=600 make fuzz. make test runs a fixed
# number of inputs per target from a fixed seed instead (about 20 s each), so
# that its result depends only on the code.
FUZZ_SECONDS ?= 600
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# What the program needs to build and run: make run installs these alone.
PACKAGES := build-essential cmake qt6-base-dev qt6-qpa-plugins \
            libsqlite3-dev zlib1g-dev unixodbc unixodbc-dev

# What only the tests need, on top: the SQLite ODBC driver and FreeTDS, the X
# server and its tools for the end-to-end test, sqlfluff, clang and libFuzzer,
# MinGW-w64 for the Windows compile and install checks, lintian for the .deb,
# iproute2 for the network namespace of the README's connection examples,
# the sqlite3 shell that loads the extension module with no Qt around it.
TEST_PACKAGES := libsqliteodbc tdsodbc xvfb xauth xdotool xclip sqlfluff clang-14 libclang-rt-14-dev \
                 mingw-w64 lintian iproute2 sqlite3

BENCH_PACKAGES := gnuplot-nox

# What make test-windows needs on top: the POSIX-threads MinGW compiler and
# MinGW's zlib, dpkg-dev (apt-get source), Ninja and Tcl to build Debian's Qt
# and SQLite sources for Windows, Wine to run the results, and the fonts that
# the window suites draw with on the offscreen plugin (README, "Windows").
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev ninja-build tcl xz-utils \
                    wine wine64 fonts-dejavu-core

.PHONY: all deps test-deps configure build run test test-asan test-windows fuzz fuzz-build bench clean

all: build

deps:
	@./tools/install-deps.sh $(PACKAGES)

test-deps: deps
	@./tools/install-deps.sh $(TEST_PACKAGES)

# Configured every time, and the preset names every option: a build/ left by
# an older checkout, where make test shared it, takes the program's flags again.
configure: deps
	cmake --preset default

# The program alone: the default preset builds no test.
build: configure
	cmake --build $(BUILD_DIR) --target gerador-scripts -j $(JOBS)

run: build
	./$(BUILD_DIR)/gerador-scripts

# Warnings are errors here (and in CI), MSVC's families included, not in every
# build: the dev preset, in a folder of its own.
test: test-deps
	cmake --preset dev
	cmake --build $(DEV_DIR) -j $(JOBS)
	cd $(DEV_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz-build
	sh tests/fuzz/run.sh $(FUZZ_DIR) --regression

# The libFuzzer targets (clang, in $(FUZZ_DIR)), each for FUZZ_SECONDS, from
# the committed seeds in tests/fuzz/corpus/, which they only read.
fuzz-build: test-deps
	cmake --preset fuzz
	cmake --build $(FUZZ_DIR) --target fuzzers -j $(JOBS)

fuzz: fuzz-build
	sh tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: test-deps
	cmake --preset asan
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The programs and the suites that need no Linux program, built as Windows
# binaries with MinGW-w64 (Qt and SQLite from Debian's sources, built once per
# machine into a cache outside the checkout) and run under Wine; then the
# installed folder started as a user would (tools/windows/test-windows.sh).
test-windows: test-deps
	@./tools/install-deps.sh $(WINDOWS_PACKAGES)
	JOBS=$(JOBS) sh tools/windows/test-windows.sh

# Generator timings against the database's own cost on synthetic databases of
# 10,000 and 100,000 sales (and 1,000,000 with BENCH_LARGE=1), then the plot.
# Then the same generators through FreeTDS and the TDS test server with a
# simulated round trip of 0, 1 and 20 ms, one query per round trip against
# batched (docs/performance.md, "Over a network").
# The benchmarks are built with the tests, in $(DEV_DIR).
bench: test-deps
	@./tools/install-deps.sh $(BENCH_PACKAGES)
	cmake --preset dev
	cmake --build $(DEV_DIR) --target bench_generators bench_network -j $(JOBS)
	BENCH_OUTPUT=$(abspath $(DEV_DIR))/bench-results.tsv $(abspath $(DEV_DIR))/bench/bench_generators
	sh bench/plot.sh $(abspath $(DEV_DIR))/bench-results.tsv docs/performance.png
	$(abspath $(DEV_DIR))/bench/bench_network

clean:
	rm -rf $(BUILD_DIR) $(DEV_DIR) $(ASAN_DIR) $(FUZZ_DIR) build-windows-mingw
