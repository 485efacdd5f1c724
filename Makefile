# The two commands that do everything on a fresh machine: `make demo` and `make check`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build check demo asan release fuzz bench format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The real-window tests need a display; without one they run on a virtual one. What the engine keeps in
# the user's data folder (read marks, saves on unmapped drives) goes to a folder of the build's own.
check: build
	@XDG_DATA_HOME=$(abspath $(BUILD))/test-data-home scripts/with-display ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The demo needs only the engine, the tools that make its data, and the game itself.
DEMO_TARGETS = tavro tavro-script tavro-archive tavro-picture tavro-gaiji tavro-bank demo_game
# DEMO_FROM_IMAGE=1 plays the game from its disc image, which needs the image made.
DEMO_TARGETS += $(if $(filter 1,$(DEMO_FROM_IMAGE)),demo_disc)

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
