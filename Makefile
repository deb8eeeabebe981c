# Entry points: `make scan` (install what is missing, build, scan the built-in test chart to
# scan.png) and `make test` (the same set-up, then every test, also under the address and
# undefined-behaviour sanitizers).

JOBS      ?= $(shell nproc)
BUILD     ?= build
RELEASE   := $(BUILD)/release
ASAN      := $(BUILD)/asan
CMAKE_GEN := -G Ninja

.PHONY: all deps build build-asan scan test test-release test-asan bench fuzz clean install

all: build

deps:
	@scripts/install-deps.sh
	@scripts/install-web-deps.sh

$(RELEASE)/build.ninja: | deps
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN)/build.ninja: | deps
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DDOZ_SANITIZE=ON -DDOZ_BUILD_BENCH=OFF

# Configuring again is cheap and picks up folders that appeared since the last run.
build: deps $(RELEASE)/build.ninja
	cmake -S . -B $(RELEASE) > /dev/null
	cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps $(ASAN)/build.ninja
	cmake -S . -B $(ASAN) > /dev/null
	cmake --build $(ASAN) -j $(JOBS)

scan: build
	$(RELEASE)/app/dozscan scan --mode gray -o scan.png
	@echo "scan: the built-in test chart, scanned in gray, is in $(CURDIR)/scan.png"

test-release: build
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
	DOZSCAN_BUILD=$(RELEASE) node --test tests/web/

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  DOZSCAN_BUILD=$(ASAN) node --test tests/web/

test: test-release test-asan

# Installs the release build under PREFIX (default /usr/local), inside DESTDIR when it is given
# (staged installs, packages): bin/dozscan, lib/dozscan/libDRIVER.so, the man page, bash completion.
PREFIX    ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)"

bench: build
	@for b in $(RELEASE)/bench/*/*_bench; do [ -x "$$b" ] && "$$b"; done

# Every fuzz target runs for FUZZ_SECONDS on a working copy of its corpus; findings land in
# build/fuzz/findings/<target>/ and belong, once fixed, in tests/fuzz/corpus/<corpus>/.
FUZZ_SECONDS ?= 60
FUZZ      := $(BUILD)/fuzz
FUZZ_TARGETS := format_fuzz emulator_fuzz controls_fuzz config_fuzz device_fuzz action_fuzz

$(FUZZ)/build.ninja:
	@scripts/install-deps.sh scripts/debian-packages.txt scripts/fuzz-packages.txt
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOZ_FUZZ=ON -DDOZ_BUILD_BENCH=OFF

fuzz: $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  corpus=$${t%_fuzz}; work=$(FUZZ)/corpus/$$corpus; findings=$(FUZZ)/findings/$$t; \
	  mkdir -p $$work $$findings; cp -n tests/fuzz/corpus/$$corpus/* $$work/ 2>/dev/null || true; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ)/tests/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$$findings/ $$work tests/fuzz/corpus/$$corpus; \
	done

clean:
	rm -rf $(BUILD)

# The fault soak at length (DOZ_SOAK_ITERATIONS, 2000 unless set; DOZ_SOAK_SEED repeats a run), under
# the sanitizers so that a leak fails it too; the report of the run lands in docs/SOAK.md.
.PHONY: soak
soak: build-asan
	DOZ_SOAK_ITERATIONS=$${DOZ_SOAK_ITERATIONS:-2000} DOZ_SOAK_REPORT=docs/SOAK.md \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(ASAN)/tests/soak/soak_tests
