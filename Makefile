# The two commands of the README:
#   make run   build, then start albry on the collection in the current directory
#   make test  build, then run the whole test suite
# Both first install the Debian packages they need (as root), or name them.

BUILD      ?= build
ASAN_BUILD ?= build-asan
# The directory make was started from, also under `make -C`.
HERE       := $(or $(PWD),$(CURDIR))

.PHONY: all deps build run test test-asan bench soak fuzz package install clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	@cd "$(HERE)" && exec "$(CURDIR)/$(BUILD)/bin/albry"

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DALBRY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$$(nproc)

bench: build
	bench/run $(BUILD)

soak: build
	ALBRY_SOAK=1 ctest --test-dir $(BUILD) --output-on-failure -R 'Crash|Monkey|Damaged|Soak'

fuzz: deps
	scripts/fuzz 300

package: build
	cd $(BUILD) && cpack -G DEB

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
