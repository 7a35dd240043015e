# Tolvane: `make test` builds everything from a clean clone and runs every test;
# `make run` opens the Tolvane window under Wine; `make dist` builds the release packages into
# dist/, `make install PREFIX=...` installs the command line and its man page.
BUILD ?= build
DIST ?= dist
PREFIX ?= /usr/local
NATIVE := $(BUILD)/native
WIN := $(BUILD)/win
SANITIZE := $(BUILD)/sanitize
FUZZ := $(BUILD)/fuzz
TSAN := $(BUILD)/tsan
FUZZ_SECONDS ?= 60
BENCH_MIB ?= 512
BENCH_ROUNDS ?= 5
WERROR ?= ON
JOBS ?= $(shell nproc)

export WINEPREFIX := $(abspath $(BUILD))/wineprefix
export WINEDEBUG := -all
export WINEDLLOVERRIDES := mscoree,mshtml=

CMAKE_COMMON := -G Ninja -DTOLVANE_WERROR=$(WERROR)

.PHONY: all deps native win sanitize tsan fuzz-build fuzz test test-native test-win test-sanitize test-tsan test-fuzz test-dist wine-prefix run bench soak dist install clean

all: native win

deps:
	@scripts/install-deps

native: deps
	@cmake -S . -B $(NATIVE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

# libFLAC first: cross-built from Debian's flac source package into the tree (once).
win: deps
	@JOBS=$(JOBS) scripts/build-flac-win $(WIN) $(BUILD)/flac-download
	@cmake -S . -B $(WIN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake >/dev/null
	@cmake --build $(WIN) -j $(JOBS)

sanitize: deps
	@cmake -S . -B $(SANITIZE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)

# ThreadSanitizer: only the block runner's tests are built and run in this tree.
tsan: deps
	@cmake -S . -B $(TSAN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_TSAN=ON >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target runner_tests tolvane-cli tolvane-cli-tamper make-test-wav

fuzz-build: deps
	@cmake -S . -B $(FUZZ) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets

# `make fuzz FUZZ_SECONDS=600` for a longer run; `make test` runs each target briefly.
fuzz: fuzz-build
	@scripts/fuzz $(FUZZ) $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	@scripts/fuzz $(FUZZ) 10

# A throw-away Wine prefix for this run: nothing from an earlier run or the user's own prefix.
wine-prefix: deps
	@rm -rf $(WINEPREFIX)
	@wineboot --init >/dev/null 2>&1; wineserver -w

test-native: native
	@cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)

test-sanitize: sanitize
	@cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

test-tsan: tsan
	@cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L tsan

# The window tests drive real windows under Wine and Xvfb, where a click now and then arrives
# while the desktop is still busy: a failed test gets one more try; one that fails twice fails.
test-win: win wine-prefix
	@scripts/with-display ctest --test-dir $(WIN) --output-on-failure -j $(JOBS) --repeat until-pass:2

# The release packages as a user gets them: the zip under Wine, the .deb unpacked and checked
# by lintian, and a second build from scratch that must give the same packages.
test-dist: dist native win wine-prefix
	@scripts/with-display tests/packaging/check-dist $(DIST) $(BUILD)

test: test-native test-sanitize test-tsan test-fuzz test-win test-dist
	@echo "make test: all test suites passed"

# A prefix of its own: the title bar's fonts it gets would change the text widths the window
# tests measure in theirs.
run: win
	@WINEPREFIX=$(abspath $(BUILD))/wineprefix-run scripts/run-window $(WIN)

# The pictures of the main window and of the HTML report used in the README.
screenshot: win native
	@scripts/screenshot $(WIN) docs
	@scripts/screenshot-report $(NATIVE) docs

dist: deps
	@scripts/dist $(BUILD) $(DIST)

install: native
	@cmake --install $(NATIVE) --prefix $(PREFIX)

bench: native
	@scripts/bench $(NATIVE) $(BENCH_MIB) $(BENCH_ROUNDS)

soak: native
	@scripts/soak $(NATIVE)

clean:
	rm -rf $(BUILD)
