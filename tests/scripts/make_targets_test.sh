#!/usr/bin/env bash
# The Makefile's bench and instructions targets, run in a scratch copy of
# the checkout whose path holds a blank, with stand-ins for cmake (which
# writes down how it was called) and the package installer:
# - `make bench` builds the benchmark target alone, not the whole tree;
# - `make instructions BASE=...` hands bench/instructions the other build
#   tree as one argument, whatever its path holds (blanks, quotes), and no
#   BASE at all when none is given. With no quelp1 in build-bench the
#   script stops at its first check of a tree, naming the first tree it was
#   given that has no program, which shows how the trees arrived.
set -u
source_dir="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/make instructions XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

checkout="$work/check out"
mkdir -p "$checkout/bench" "$checkout/scripts" "$checkout/build-bench" "$checkout/build" "$work/bin"
cp "$source_dir/Makefile" "$checkout/"
cp "$source_dir/bench/instructions" "$checkout/bench/"
touch -d '-1 minute' "$checkout/CMakeLists.txt"
touch "$checkout/build-bench/build.ninja" "$checkout/build/build.ninja"
printf '#!/bin/sh\nexit 0\n' >"$checkout/scripts/install-deps"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/cmake calls" >"$work/bin/cmake"
chmod +x "$checkout/scripts/install-deps" "$work/bin/cmake"

failures=0
# check NAME EXPECTED_LINE [BASE]: `make instructions` (with BASE=the
# given path, when there is one) ends naming EXPECTED_LINE's tree.
check() {
    local name=$1 expected=$2
    shift 2
    local out
    # Nothing of a make this test runs under reaches the one it runs.
    out=$(cd "$checkout" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u BASE PATH="$work/bin:$PATH" \
          make --no-print-directory instructions "$@" 2>&1)
    if ! grep -qxF "$expected" <<<"$out"; then
        echo "FAILED: $name: expected \"$expected\" in:"
        echo "$out"
        failures=$((failures + 1))
    fi
}

# A BASE tree that holds a program: the script goes on to build-bench.
for base in "$work/other tree/build" "$work/it's/build" "$work/plain/build"; do
    mkdir -p "$base"
    printf '#!/bin/sh\n' >"$base/quelp1"
    chmod +x "$base/quelp1"
    check "BASE=$base" "instructions: no quelp1 in build-bench" "BASE=$base"
done
# A BASE without a program is named whole.
check "a BASE without a program" "instructions: no quelp1 in $work/no such/build" \
    "BASE=$work/no such/build"
check "no BASE" "instructions: no quelp1 in build-bench"

# make bench: every build it asks for names its target.
: >"$work/cmake calls"
(cd "$checkout" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$work/bin:$PATH" make --no-print-directory bench \
     >"$work/bench out" 2>&1)
if ! grep -q -- "^--build build --target bench -j " "$work/cmake calls" ||
   grep -- "--build" "$work/cmake calls" | grep -qv -- "--target"; then
    echo "FAILED: make bench should build the benchmarks alone; cmake was called:"
    cat "$work/cmake calls" "$work/bench out"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
