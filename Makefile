# Entry points: `make scan` (install what is missing, build, scan the built-in test chart to
# scan.png) and `make test` (the same set-up, then every test, also under the address and
# undefined-behaviour sanitizers).

JOBS      ?= $(shell nproc)
BUILD     ?= build
RELEASE   := $(BUILD)/release
ASAN      := $(BUILD)/asan
CMAKE_GEN := -G Ninja

.PHONY: all deps deps-scan build build-asan scan test test-release test-asan bench fuzz clean lint check-format check-includes format install

all: build

# What a scan needs (the compiler, CMake, Ninja, the image and document libraries), and what the
# tests, the benchmarks and the checks need besides (test frameworks, outside tools, the browser and
# the page's npm packages).
deps-scan:
	@scripts/install-deps.sh scripts/debian-packages.txt

deps:
	@scripts/install-deps.sh scripts/debian-packages.txt scripts/test-packages.txt
	@scripts/install-web-deps.sh

# Configured without the tests and benchmarks, so that `make scan` needs none of their packages;
# `make build` turns them on.
$(RELEASE)/build.ninja: | deps-scan
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOZ_WERROR=ON \
	  -DDOZ_BUILD_TESTS=OFF -DDOZ_BUILD_BENCH=OFF

$(ASAN)/build.ninja: | deps
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DDOZ_SANITIZE=ON -DDOZ_BUILD_BENCH=OFF -DDOZ_WERROR=ON

# Configuring again is cheap and picks up folders that appeared since the last run.
build: deps $(RELEASE)/build.ninja
	cmake -S . -B $(RELEASE) -DDOZ_WERROR=ON -DDOZ_BUILD_TESTS=ON -DDOZ_BUILD_BENCH=ON > /dev/null
	cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps $(ASAN)/build.ninja
	cmake -S . -B $(ASAN) -DDOZ_WERROR=ON > /dev/null
	cmake --build $(ASAN) -j $(JOBS)

# Only dozscan and the libraries it loads.
scan: deps-scan $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target dozscan
	$(RELEASE)/app/dozscan scan --mode gray -o scan.png
	@echo "scan: the built-in test chart, scanned in gray, is in $(CURDIR)/scan.png"

test-release: build
	ctest --test-dir $(RELEASE) --output-on-failure --no-tests=error -j $(JOBS)
	DOZSCAN_BUILD=$(RELEASE) node --test tests/web/

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure --no-tests=error -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  DOZSCAN_BUILD=$(ASAN) node --test tests/web/

test: test-release test-asan

# The shape of the tree: one format (.clang-format), includes only along the allowed arrows, and a
# build without a warning (the builds above treat warnings as errors).
SOURCES = git ls-files -- '*.cpp' '*.h'

check-format: deps
	@$(SOURCES) | xargs clang-format --dry-run --Werror
	@echo "check-format: every source is formatted"

format:
	@$(SOURCES) | xargs clang-format -i

check-includes:
	@scripts/check-includes.sh

lint: check-format check-includes build

# Installs the release build under PREFIX (default /usr/local), inside DESTDIR when it is given
# (staged installs, packages): bin/dozscan, lib/dozscan/libDRIVER.so and the libraries dozscan loads,
# the man page, bash completion.
PREFIX    ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

bench: build
	@for b in $(RELEASE)/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done

# Every fuzz target runs for FUZZ_SECONDS on a working copy of its corpus, whatever another one found,
# and the run ends with one line per target (a failure only after all ran); findings land in
# build/fuzz/findings/<target>/ and belong, once fixed, in the target's fuzz/corpus/<corpus>/.
# Each target is named by the test folder it lives in and its name.
FUZZ_SECONDS ?= 60
FUZZ      := $(BUILD)/fuzz
FUZZ_PATHS := tests/win16/fuzz/format_fuzz tests/scanner/fuzz/emulator_fuzz tests/driver/fuzz/controls_fuzz \
              tests/driver/fuzz/config_fuzz tests/driver/fuzz/device_fuzz tests/app/ui/fuzz/action_fuzz
FUZZ_TARGETS := $(notdir $(FUZZ_PATHS))

$(FUZZ)/build.ninja:
	@scripts/install-deps.sh scripts/debian-packages.txt scripts/test-packages.txt scripts/fuzz-packages.txt
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOZ_FUZZ=ON -DDOZ_BUILD_BENCH=OFF

fuzz: $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZ_TARGETS)
	@scripts/run-fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_PATHS)

clean:
	rm -rf $(BUILD)

# The fault soak at length (DOZ_SOAK_ITERATIONS, 2000 unless set; DOZ_SOAK_SEED repeats a run), under
# the sanitizers so that a leak fails it too; the report of the run lands in docs/SOAK.md.
.PHONY: soak
soak: build-asan
	DOZ_SOAK_ITERATIONS=$${DOZ_SOAK_ITERATIONS:-2000} DOZ_SOAK_REPORT=docs/SOAK.md \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(ASAN)/tests/soak/soak_tests
