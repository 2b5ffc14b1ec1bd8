# Entry points: `make run` and `make test` install what is missing, build and run.
# JOBS: how many compile jobs (and test processes) run at once; the machine's processor count
# unless given, as in `make test JOBS=4`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
RELEASE  := $(BUILD)/release
RUNDIR   := $(BUILD)/run
ASAN     := $(BUILD)/asan
TSAN     := $(BUILD)/tsan
FUZZDIR  := $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
BIN      := $(RELEASE)/bin
PREFIX   ?= /usr/local

.PHONY: all deps deps-run docs build asan tsan test test-release test-asan test-tsan run install gallery bench fuzz format \
        format-check clean

all: build

deps:
	@scripts/install-deps.sh

# Only what building svgfilter and the module needs.
deps-run:
	@scripts/install-deps.sh --run

build: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DSVG_SANITIZE=ON > /dev/null
	@cmake --build $(ASAN) -j $(JOBS)

test-release: build
	@ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)

test-asan: asan
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# Only the concurrency tests are built with ThreadSanitizer: they run loads on many threads.
tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	  -DSVG_TSAN=ON -DSVG_BENCH=OFF > /dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target concurrency_test

test-tsan: tsan
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/support/tsan-suppressions.txt" \
	  $(TSAN)/bin/concurrency_test

test: format-check test-tsan test-release test-asan

# Builds only svgfilter and the module, in a folder of their own without tests or benchmarks.
run: deps-run
	@cmake -S . -B $(RUNDIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVG_TESTS=OFF -DSVG_BENCH=OFF > /dev/null
	@cmake --build $(RUNDIR) -j $(JOBS) --target svgfilter svg
	@if [ -x $(RUNDIR)/bin/svgfilter ] && [ -f examples/demo.svg ] && $(RUNDIR)/bin/svgfilter render --help > /dev/null 2>&1; then \
	  $(RUNDIR)/bin/svgfilter render examples/demo.svg -o $(BUILD)/demo.png && echo "wrote $(BUILD)/demo.png"; \
	  if $(RUNDIR)/bin/svgfilter convert --help > /dev/null 2>&1; then \
	    $(RUNDIR)/bin/svgfilter convert examples/demo.svg -o $(BUILD)/demo-out.svg && echo "wrote $(BUILD)/demo-out.svg"; \
	  fi; \
	elif [ -x $(RUNDIR)/bin/svgfilter ]; then $(RUNDIR)/bin/svgfilter --help; \
	else echo "svgfilter is not built yet"; fi

# The API reference of the installed C headers, in build/release/api/html.
docs: build
	@cmake --build $(RELEASE) --target docs

install: build
	@cmake --install $(RELEASE) --prefix $(PREFIX)

# Our pictures beside rsvg-convert's for examples/ and the shared drawings: build/gallery/index.html
gallery: build
	@scripts/gallery --bin $(BIN) --out $(BUILD)/gallery --jobs $(JOBS)

bench: build
	@for b in $(BIN)/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

fuzz: deps
	@cmake -S . -B $(FUZZDIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DSVG_FUZZ=ON > /dev/null
	@cmake --build $(FUZZDIR) -j $(JOBS)
	@for f in $(FUZZDIR)/bin/fuzz_*; do [ -x "$$f" ] || continue; name=$${f##*/fuzz_}; \
	  mkdir -p $(FUZZDIR)/corpus/$$name fuzz/$$name/regressions; \
	  dict=; [ -f fuzz/$$name/$$name.dict ] && dict=-dict=fuzz/$$name/$$name.dict; \
	  echo "== $$name for $(FUZZ_SECONDS)s $$dict"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) $$dict \
	    -artifact_prefix=fuzz/$$name/regressions/ $(FUZZDIR)/corpus/$$name fuzz/$$name/seeds || exit 1; \
	done

format:
	@git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' | xargs clang-format -i

format-check: deps
	@git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror

clean:
	@rm -rf $(BUILD)
