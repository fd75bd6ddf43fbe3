# The two commands of the README:
#   make demo   set up, build, pack the demo app and open it
#   make test   set up, build and run every test this machine can run
BUILD      ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD  ?= build-mingw
FUZZ_SECONDS ?= 15
PREFIX     ?= /usr/local
DESTDIR    ?=
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

DEMO_APP := $(BUILD)/demo/twk-demo

.PHONY: all deps build install uninstall demo test test-unit test-asan test-windows test-fuzz bench clean

all: build

deps:
	@scripts/setup-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWK_WINDOWS_RUNTIME=$(CURDIR)/$(WIN_BUILD)/bin/twk-runtime.exe
	cmake --build $(BUILD) -j $(JOBS)

# twk-pack, the runtimes it packs with (the Windows one when $(WIN_BUILD) has
# it), twk.d.ts and the starter project under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" scripts/install-tool $(BUILD) $(PREFIX)

uninstall:
	DESTDIR="$(DESTDIR)" scripts/uninstall-tool $(PREFIX)

demo: build
	@mkdir -p $(BUILD)/demo
	$(BUILD)/bin/twk-pack build examples/demo -o $(DEMO_APP)
	@echo "--- payload of $(DEMO_APP):"
	$(BUILD)/bin/twk-pack list $(DEMO_APP)
	@echo "--- starting $(DEMO_APP):"
	scripts/run-demo $(DEMO_APP)

test: build test-unit test-asan test-windows test-fuzz
	@echo "make test: all suites passed"

test-unit:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTWK_SANITIZE=ON -DTWK_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target twk_unit_tests twk_display_tests
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt \
	  UBSAN_OPTIONS=print_stacktrace=1 $(ASAN_BUILD)/bin/twk_unit_tests --gtest_brief=1
	@# The tests that need a display load the web engine, whose script engine
	@# LeakSanitizer's tracer cannot walk: memory errors and undefined
	@# behaviour are caught there, leaks in the run above.
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  tests/run-on-virtual-display $(ASAN_BUILD)/bin/twk_display_tests --gtest_brief=1

test-windows: build
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WIN_BUILD) -j $(JOBS)
	scripts/run-wine-tests $(WIN_BUILD) $(BUILD)

test-fuzz: deps
	scripts/run-fuzz $(FUZZ_SECONDS)

bench: build
	bench/pack-bench $(BUILD)
	bench/startup-bench $(BUILD)
	bench/payload-startup-bench $(BUILD)
	bench/size-memory-bench $(BUILD)
	bench/webview-bench $(BUILD)
	bench/message-bench $(BUILD)
	bench/media-seek-bench $(BUILD)
	bench/winres-bench $(BUILD)
	bench/menus-bench $(BUILD)
	bench/wine-startup-bench $(WIN_BUILD) $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) build-fuzz
