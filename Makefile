# The two commands that do everything on a fresh machine: `make demo` and `make check`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build check demo asan release fuzz bench format clean deb

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The real-window tests need a display; without one they run on a virtual one.
check: build
	@scripts/with-display ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The demo needs only the engine, the tools that make its data, and the game itself.
DEMO_TARGETS = tavro tavro-script tavro-archive tavro-picture tavro-gaiji tavro-bank demo_game

demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@scripts/run-demo $(BUILD)

asan:
	@LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(MAKE) --no-print-directory check BUILD=build-asan CMAKE_FLAGS="-DTAVRO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# A Release build (-O3) in build-release/ with warnings as errors, as CI makes it, and the engine's unit
# tests run in it (not the real-window ones).
release:
	@$(MAKE) --no-print-directory build BUILD=build-release \
	  CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release -DTAVRO_WERROR=ON"
	@ctest --test-dir build-release -L '^(script|graphics|text|archive|state|tools)$$' --output-on-failure -j $(JOBS)

fuzz: deps
	@scripts/run-fuzz build-fuzz 20

bench: build
	@scripts/run-bench $(BUILD)

format:
	@find app engine platform tools tests bench fuzz installer -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-release build-fuzz

# The Debian package build/tavro_<version>_<arch>.deb (CPack), then its check: unpacked, its programs and
# the demo run from there, and lintian reports no error.
deb: build
	@cd $(BUILD) && cpack -G DEB >cpack.log || { cat cpack.log; exit 1; }
	@packaging/check_deb.sh $$(ls -t $(BUILD)/tavro_*.deb | head -1) \
	  $$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(BUILD)/CMakeCache.txt)
