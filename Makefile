# Front door: `make run` and `make test` set up a fresh Debian machine,
# build and run. Build trees: build/ (normal) and build-asan/ (sanitizers).
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-plain test-asan tsan bench instructions deps-instructions fuzz clean

all: build

deps:
	@scripts/install-deps

build/build.ninja: CMakeLists.txt
	cmake -S . -B build -G Ninja $(CMAKE_FLAGS)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

build-asan/build.ninja: CMakeLists.txt
	cmake -S . -B build-asan -G Ninja -DQUELP_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

# A batch scenario on the sample river, in a scratch directory. Builds the
# program alone (with the sample river and help file copied beside it);
# `make build` and `make test` build the tests too.
run: deps build/build.ninja
	cmake --build build --target quelp1 -j $(JOBS)
	@scripts/run-sample build/quelp1

test-plain: build
	cd build && ctest --output-on-failure -j $(JOBS)

# Tests that passed but whose leak check at exit LeakSanitizer could not
# run (its tracer crashed) run once more; every other failure stands.
test-asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	cd build-asan && export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 && \
	  rm -f Testing/Temporary/LastTestsFailed.log && \
	  { ctest --output-on-failure -j $(JOBS) || "$(CURDIR)/scripts/rerun-sanitizer-crashes"; }

# The run-state words and the log window's record under ThreadSanitizer:
# small Qt-free programs.
build-tsan/build.ninja: CMakeLists.txt
	cmake -S . -B build-tsan -G Ninja -DQUELP_TSAN=ON -DQUELP_GUI=OFF -DQUELP_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

tsan: deps build-tsan/build.ninja
	cmake --build build-tsan --target tsan_run_words tsan_log_record -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tsan_run_words
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tsan_log_record

test: test-plain test-asan tsan

# The benchmark programs and the model library they link, nothing else.
bench: deps build/build.ninja
	cmake --build build --target bench -j $(JOBS)
	@if [ -x scripts/run-bench ]; then scripts/run-bench build; fi

# Instructions of Monte Carlo runs of the generated and the sample river
# under callgrind (bench/instructions) in a Qt-free tree; BASE=<a build
# tree of another commit> compares with it. BASE reaches the script through
# the environment (make passes a variable set on its command line), so a
# path with blanks or quotes stays one argument.
build-bench/build.ninja: CMakeLists.txt
	cmake -S . -B build-bench -G Ninja -DQUELP_GUI=OFF -DQUELP_TESTS=OFF $(CMAKE_FLAGS)

# valgrind (callgrind) is installed for this target alone.
deps-instructions:
	@scripts/install-deps instructions

instructions: deps-instructions build-bench/build.ninja
	cmake --build build-bench --target quelp1 bench_monte_carlo -j $(JOBS)
	bench/instructions $${BASE:+"$$BASE"} build-bench

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUELP_FUZZ=ON -DQUELP_GUI=OFF -DQUELP_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz build-tsan build-bench
