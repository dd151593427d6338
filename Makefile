# make run   installs what the game needs, builds the game alone, starts it
# make test  installs what is missing, builds everything, runs every test headless
# make clang builds everything with clang into build-clang (no tests run)
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
# WERROR=ON makes every compiler warning an error (CI); off for users.
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build game run test bench install clean sanitize clang

all: build

deps:
	@./scripts/install-deps.sh

CMAKE_CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DZORVELO_WERROR=$(WERROR) $(CMAKE_EXTRA) \
	  $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

configure: deps
	@$(CMAKE_CONFIGURE) -DZORVELO_BUILD_TESTS=ON -DZORVELO_BUILD_BENCH=ON

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the game and its pictures and sounds. A build folder made for the
# tests keeps them configured (their packages are there); a new one leaves
# them out, so nothing but the game's packages is needed.
game:
	@./scripts/install-deps.sh game
	@if [ -f $(BUILD)/CMakeCache.txt ]; then $(CMAKE_CONFIGURE); \
	  else $(CMAKE_CONFIGURE) -DZORVELO_BUILD_TESTS=OFF -DZORVELO_BUILD_BENCH=OFF; fi
	@cmake --build $(BUILD) -j $(JOBS) --target zorvelo

run: game
	@$(BUILD)/bin/zorvelo

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS)

# The benchmarks, the real game measured under Xvfb (scripts/bench-game.sh),
# then what the player hears (scripts/bench-sound.sh). Each part runs; any
# that fails (a benchmark ending with a signal too) fails the target, and
# every failure of every part is said again at the end.
bench: build
	@./scripts/install-deps.sh bench
	@export BENCH_FAILURES=$$(mktemp); trap 'rm -f "$$BENCH_FAILURES"' EXIT; status=0; \
	said() { [ "$$(wc -l <"$$BENCH_FAILURES")" -gt "$$1" ]; }; \
	for b in $(BUILD)/bin/bench_*; do echo "== $$b"; \
	  QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy $$b || { s=$$?; status=1; \
	    echo "$$b ended with $$([ $$s -gt 128 ] && echo "signal $$((s - 128)) ($$(kill -l $$((s - 128))))" || echo "status $$s")" | \
	      tee -a "$$BENCH_FAILURES" >&2; }; \
	done; \
	for script in bench-game bench-sound; do n=$$(wc -l <"$$BENCH_FAILURES"); \
	  ./scripts/$$script.sh $(BUILD) || { s=$$?; status=1; \
	    said "$$n" || echo "scripts/$$script.sh ended with status $$s (see above)" >>"$$BENCH_FAILURES"; }; \
	done; \
	if [ -s "$$BENCH_FAILURES" ]; then echo "make bench: FAILED:" >&2; sed 's/^/  /' "$$BENCH_FAILURES" >&2; fi; \
	exit $$status

# Debug build with AddressSanitizer and UBSan. The options also reach the
# test discovery runs; leaks inside third-party libraries are suppressed.
sanitize:
	@ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(MAKE) test BUILD=build-asan BUILD_TYPE=Debug CMAKE_EXTRA=-DZORVELO_SANITIZE=ON

# The same build with clang, which warns about other things than GCC.
clang:
	@./scripts/install-deps.sh clang
	@$(MAKE) build BUILD=build-clang CMAKE_EXTRA=-DCMAKE_CXX_COMPILER=clang++

install: game
	@cmake --install $(BUILD)

clean:
	@rm -rf $(BUILD)
