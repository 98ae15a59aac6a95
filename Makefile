# The two commands of the README: `make play` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE_GEN  := -G Ninja
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local

.PHONY: all deps build compile format-check test test-fast asan fuzz play bench install clean

all: build

deps:
	@./tools/deps.sh

build: deps
	@$(MAKE) --no-print-directory compile

# The build alone, for targets that must not install packages.
compile:
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRINGMARCH_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Every test, then every test again under AddressSanitizer and UBSan.
test: build
	@cmake --build $(BUILD) -j $(JOBS) --target all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory asan

asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DRINGMARCH_SANITIZE=ON -DRINGMARCH_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS, all at once, in a clang build of its
# own with libFuzzer, AddressSanitizer and UBSan; then one table of
# executions, coverage and findings. The seed corpora in fuzz/corpus/ are
# only read: new entries and findings stay under $(FUZZ_BUILD)/fuzz-run/.
fuzz: deps
	@./tools/deps.sh clang libclang-rt-14-dev
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRINGMARCH_FUZZ=ON -DRINGMARCH_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# A local visit in this terminal with the demo configuration; the files the
# game writes stay in demo/run/.
play: build
	@./tools/demo-visit.sh $(CURDIR)/$(BUILD)

# The program, stripped, and its manual page under $(PREFIX) (DESTDIR for
# packaging); build/ringmarch keeps its debugging information.
# It installs no Debian packages: a missing one stops the build with CMake's
# message.
install: compile
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target ringmarch_bench
	$(BUILD)/ringmarch_bench

# Every C++ file as .clang-format lays it out (CI checks this).
format-check:
	@./tools/deps.sh clang-format
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
