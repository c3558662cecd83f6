# The two commands of the README:
#   make run   build, then start albry on the collection in the current directory
#   make test  build, then run the whole test suite (and say why any test was skipped)
# Both first install the Debian packages they need (as root), or name them. make run needs
# only what building the two programs takes; make test adds the test tools, and in CI (CI set)
# the optional clang and print scheduler, which otherwise come only with make deps-optional.

BUILD      ?= build
ASAN_BUILD ?= build-asan
# GNU install conventions: make install PREFIX=/opt/albry DESTDIR=/tmp/stage
PREFIX     ?= /usr/local
DESTDIR    ?=
# The directory make was started from, also under `make -C`.
HERE       := $(or $(PWD),$(CURDIR))
# The project's own builds treat warnings as errors; a plain cmake build does not.
CONFIGURE  := -G Ninja -DALBRY_WERROR=ON
TEST_DEPS  := build test
# Configured afresh where the test tools are needed, so that ones installed since are found.
RECONFIGURE = cmake -S . -B $(BUILD) $(CONFIGURE) >/dev/null

.PHONY: all deps deps-test deps-optional build run test test-asan test-tsan bench soak fuzz package install clean

all: build

deps:
	@scripts/install-deps build

deps-test:
	@scripts/install-deps $(TEST_DEPS)
	@if [ -n "$$CI" ]; then scripts/install-deps optional; fi

deps-optional:
	@scripts/install-deps optional

# Configures once; make test configures again (RECONFIGURE).
build: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) $(CONFIGURE)
	cmake --build $(BUILD) --target albry rankit

run: build
	@cd "$(HERE)" && exec "$(CURDIR)/$(BUILD)/bin/albry"

test: deps-test
	@$(RECONFIGURE)
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc); s=$$?; scripts/skip-reasons $(BUILD); exit $$s

test-asan: deps-test
	@cmake -S . -B $(ASAN_BUILD) $(CONFIGURE) -DALBRY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$$(nproc); s=$$?; scripts/skip-reasons $(ASAN_BUILD); exit $$s

# The sorter's tests under ThreadSanitizer (build-tsan/).
test-tsan: deps-test
	scripts/tsan-rankit

bench: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) $(CONFIGURE)
	cmake --build $(BUILD)
	bench/run $(BUILD)

soak: deps-test
	@$(RECONFIGURE)
	cmake --build $(BUILD)
	ALBRY_SOAK=1 ctest --test-dir $(BUILD) --output-on-failure -R 'Crash|Monkey|Damaged|Soak'

fuzz: deps deps-optional
	scripts/fuzz 300

# Only what building the package takes: the build tools, dpkg-dev and file.
package:
	@scripts/install-deps build package
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) $(CONFIGURE)
	cmake --build $(BUILD) --target albry rankit
	cd $(BUILD) && cpack -G DEB

# Stripped programs and manual pages under DESTDIR$(PREFIX); all or nothing.
# PREFIX and DESTDIR are checked before anything is built.
install:
	@cd "$(HERE)" && "$(CURDIR)/scripts/install-into" --check "$(PREFIX)" "$(DESTDIR)"
	@$(MAKE) --no-print-directory build
	@cd "$(HERE)" && "$(CURDIR)/scripts/install-into" "$(CURDIR)/$(BUILD)" "$(PREFIX)" "$(DESTDIR)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
