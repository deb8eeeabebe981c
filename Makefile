# Entry points: `make scan` (install what is missing, build, scan the built-in test chart to
# scan.png) and `make test` (the same set-up, then every test, also under the address and
# undefined-behaviour sanitizers, and the tests of the threaded parts under the thread sanitizer).

JOBS      ?= $(shell nproc)
BUILD     ?= build
RELEASE   := $(BUILD)/release
ASAN      := $(BUILD)/asan
CMAKE_GEN := -G Ninja

.PHONY: all deps deps-scan build build-asan build-tsan scan test test-release test-asan test-tsan bench fuzz clean lint check-format check-includes check-tidy check-shell check-web format install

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

# The tests of every part that runs threads (the platform's device stop, the scan loop and its writer
# thread, documents and OCR, the page processing's bands, the emulator's server and rendering, dozscan,
# the page's server) under the thread sanitizer. Recognition runs on one thread: the OpenMP runtime
# is not instrumented.
TSAN       := $(BUILD)/tsan
TSAN_TESTS := win16_tests host_tests processing_tests scanner_tests app_tests web_tests web_session_tests \
              web_network_tests web_document_tests
empty :=
space := $(empty) $(empty)

$(TSAN)/build.ninja: | deps
	cmake -S . -B $(TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOZ_TSAN=ON -DDOZ_BUILD_BENCH=OFF -DDOZ_WERROR=ON

build-tsan: deps $(TSAN)/build.ninja
	cmake -S . -B $(TSAN) -DDOZ_WERROR=ON > /dev/null
	cmake --build $(TSAN) -j $(JOBS) --target $(TSAN_TESTS)

# This toolchain's thread sanitizer cannot map the shadow of libraries that the kernel places where
# it does not expect them, so the tests run with the address space laid out without randomisation.
# Its runtime now and then never delivers a signal that arrives just after a write: a program of a
# handler, a line written and a poll loop hangs the same way under it. The test that stops a
# sanitized dozscan emulator by a signal that way runs in the other builds.
TSAN_SKIP := ConventionsTest.TheEmulatorSaysWhereItServesAndLeavesNothingBehind

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan-suppressions.txt \
	  OMP_THREAD_LIMIT=1 setarch $$(uname -m) -R \
	  ctest --test-dir $(TSAN) --output-on-failure --no-tests=error -j $(JOBS) \
	    -L '^($(subst $(space),|,$(TSAN_TESTS)))$$' -E '^($(TSAN_SKIP))$$'

test: test-release test-asan test-tsan

# The shape of the tree: one format (.clang-format), includes and links only along the allowed
# arrows, clang-tidy, shellcheck and ESLint without a finding, and a build without a warning (the
# builds above treat warnings as errors).
SOURCES = git ls-files -- '*.cpp' '*.h'

check-format: deps
	@$(SOURCES) | xargs clang-format --dry-run --Werror
	@echo "check-format: every source is formatted"

format:
	@$(SOURCES) | xargs clang-format -i

# Includes, and the links between targets that the configuration of the release build lists.
check-includes: build
	@scripts/check-includes.sh . $(RELEASE)/link-edges.txt

# clang-tidy (.clang-tidy) over the project's .cpp files, with the release build's compile commands.
check-tidy: build
	@scripts/run-clang-tidy.sh $(RELEASE) $(JOBS)

# The shell scripts. The bash completion (packaging/dozscan.bash) is checked by its own test.
check-shell: deps
	@shellcheck $$(git ls-files '*.sh') .ci/run
	@echo "check-shell: every script passes shellcheck"

# The page's scripts (web/eslint.config.mjs), with ESLint from the page's npm dev dependencies.
check-web: deps
	@cd web && npx --no-install eslint .
	@echo "check-web: the page's scripts pass ESLint"

lint: check-format check-includes check-tidy check-shell check-web build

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
