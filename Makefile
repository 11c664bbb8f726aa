# Entry points: `make run` starts the editor, `make test` runs every test, `make bench` the benchmarks,
# `make test-sanitize` the tests under ASan and UBSan, `make fuzz SECONDS=N` each fuzz target for N s.
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
# clang builds the sanitized tests, so that CI builds the code with both compilers
SANITIZE_CXX ?= clang++-14
FUZZ_CXX ?= clang++-14
SANITIZE_FLAGS = -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SECONDS ?= 60
FUZZ_TARGETS = fuzz_json fuzz_mapfile fuzz_geom fuzz_scene fuzz_history

.PHONY: deps configure build test run bench clean test-sanitize fuzz fuzz-build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	@CXX=$(SANITIZE_CXX) cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

fuzz-build: deps
	@CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELBASE_FUZZ=ON \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS) -fsanitize=fuzzer-no-link" >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)

fuzz: fuzz-build
	@bash fuzz/run $(FUZZ_BUILD) $(SECONDS) $(FUZZ_TARGETS)

run: build
	@if [ -x $(BUILD)/velmark/velmark ]; then $(BUILD)/velmark/velmark $(ARGS); \
	else echo "The editor is not built yet: only the velbase library and its tests exist."; exit 1; fi

bench: build
	@set -e; for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
