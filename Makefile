# The two commands that do everything on a fresh machine: `make demo` and `make check`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build check demo asan release fuzz bench format clean web web-serve web-check deb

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
	@XDG_DATA_HOME=$(abspath $(BUILD))/test-data-home XDG_CONFIG_HOME=$(abspath $(BUILD))/test-config-home scripts/with-display ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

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

# The engine for a web page: build/web/ is a static folder that any web server can serve. The demo game
# and the glyph files come from the desktop build; Emscripten's optimiser finds acorn among Debian's
# Node.js modules whichever Node.js runs it.
WEB_GLYPHS = $(BUILD)/web-glyphs
web: configure
	@scripts/install-deps --web
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS) tavro-glyphs
	@$(BUILD)/tavro-glyphs --out $(WEB_GLYPHS) $(CURDIR)/games/demo/config/*.INI
	@mkdir -p $(BUILD)/web-npm && cp platform/web/npm/package.json platform/web/npm/package-lock.json \
	  platform/web/npm/.npmrc $(BUILD)/web-npm/ && cd $(BUILD)/web-npm && npm ci --no-audit --no-fund >/dev/null
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(BUILD)/web-cmake -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DTAVRO_WEB_GAME=$(CURDIR)/$(BUILD)/games/demo \
	  -DTAVRO_WEB_GLYPHS=$(CURDIR)/$(WEB_GLYPHS) -DTAVRO_WEB_NPM=$(CURDIR)/$(BUILD)/web-npm \
	  -DTAVRO_WEB_OUT=$(CURDIR)/$(BUILD)/web >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(BUILD)/web-cmake -j $(JOBS)
	@echo "web: the page is in $(BUILD)/web/ (make web-serve serves it)"

# The page in headless Chromium beside the desktop engine's headless runs (puppeteer-core from npm, as
# tests/web/package-lock.json pins it).
web-check: web
	@cd tests/web && npm ci --no-audit --no-fund >/dev/null
	@node tests/web/run.mjs --build $(BUILD) --web $(BUILD)/web

web-serve: web
	@scripts/web-serve $(BUILD)/web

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
