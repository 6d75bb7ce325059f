#!/usr/bin/env bash
# scripts/rerun-sanitizer-crashes over ctest logs made up for each case, with
# a stand-in ctest that says how it was called: only tests that passed and
# whose leak check at exit stopped on LeakSanitizer's own fatal error run
# again; any other failure stands.
set -u
script="$1/scripts/rerun-sanitizer-crashes"
work=$(mktemp -d "${TMPDIR:-/tmp}/rerun test XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/Testing/Temporary"
cat >"$work/bin/ctest" <<'EOS'
#!/bin/sh
echo "ctest called: $*"
exit "${RERUN_STATUS:-0}"
EOS
chmod +x "$work/bin/ctest"

passed_then_crashed='[  PASSED  ] 1 test.
Tracer caught signal 11: addr=0x161f8 pc=0x7f62ca8e80f0 sp=0x7f62bdf67d10
==15723==LeakSanitizer has encountered a fatal error.
==15723==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1
==15723==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)'
failed_check='[  PASSED  ] 0 tests.
[  FAILED  ] 1 test, listed below:
==15723==LeakSanitizer has encountered a fatal error.'
one_of_two_failed='[  PASSED  ] 1 test.
[  FAILED  ] 1 test, listed below:
==15723==LeakSanitizer has encountered a fatal error.'
died_mid_test='[ RUN      ] A.One
==15723==LeakSanitizer has encountered a fatal error.'
leak_found='[  PASSED  ] 1 test.
==1==ERROR: LeakSanitizer: detected memory leaks
==1==LeakSanitizer has encountered a fatal error.'
ub_found='[  PASSED  ] 1 test.
x.cpp:3:5: runtime error: signed integer overflow
==1==LeakSanitizer has encountered a fatal error.'
cut_off='[ RUN      ] A.Slow'
# Each sanitizer report form alone, after a passed test and before the
# tracer's fatal error: every one stands.
report_forms=(
    '==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010'
    '==1==ERROR: UndefinedBehaviorSanitizer: SEGV on unknown address 0x000000000000 (pc 0x55d0 T1)'
    '==1==AddressSanitizer CHECK failed: sanitizer_thread_registry.cpp:345 "((tid)) < ((n_contexts))" (0x1, 0x1)'
    'AddressSanitizer:DEADLYSIGNAL'
    'UndefinedBehaviorSanitizer:DEADLYSIGNAL'
    '==1==ERROR: ThreadSanitizer: SEGV on unknown address 0x000000000000 (pc 0x55d0 T1)'
    'WARNING: ThreadSanitizer: data race (pid=1)'
    '==1==ERROR: LeakSanitizer: detected memory leaks'
    '==1==ERROR: LeakSanitizer: out of memory: allocator is trying to allocate 0x100000000 bytes'
    'SUMMARY: AddressSanitizer: stack-buffer-overflow x.cpp:3:5 in f()'
    'x.cpp:3:5: runtime error: signed integer overflow: 2147483647 + 1'
)

# A test's record in LastTest.log, as ctest writes it: name, output, number.
record() {
    printf '%s/1591 Testing: %s\n%s/1591 Test: %s\nCommand: "t"\nDirectory: /t\n' "$3" "$1" "$3" "$1"
    printf '"%s" start time: Dec 15 19:41 UTC\nOutput:\n----\n%s\n<end of output>\n' "$1" "$2"
    printf 'Test time =  12.70 sec\n----\nTest Failed.\n"%s" end time: Dec 15 19:41 UTC\n----\n\n' "$1"
}

failures=0
# case: what, failed list (number:name, ";" between), records, status of the
# second run, expected status, whether ctest runs again.
check() {
    local what="$1" list="$2" records="$3" rerun_status="$4" want_status="$5" want_rerun="$6"
    printf '%s' "$records" >"$work/build/Testing/Temporary/LastTest.log"
    rm -f "$work/build/Testing/Temporary/LastTestsFailed.log"
    [ -n "$list" ] && tr ';' '\n' <<<"$list" >"$work/build/Testing/Temporary/LastTestsFailed.log"
    local out status
    out=$(cd "$work/build" && PATH="$work/bin:$PATH" RERUN_STATUS="$rerun_status" "$script" 2>&1)
    status=$?
    local reran=no
    grep -q "ctest called: --rerun-failed" <<<"$out" && reran=yes
    if [ "$status" != "$want_status" ] || [ "$reran" != "$want_rerun" ]; then
        echo "FAILED: $what: status $status (want $want_status), ran again: $reran (want $want_rerun)"
        echo "$out"
        failures=$((failures + 1))
    fi
}

two_crashed="$(record A.One "$passed_then_crashed" 1)$(record "B/C.Two/x  # GetParam() = 3" "$passed_then_crashed" 2)"
check "only leak checks that crashed, second run passes" "1:A.One;2:B/C.Two/x  # GetParam() = 3" \
    "$two_crashed" 0 0 yes
check "only leak checks that crashed, second run fails" "1:A.One;2:B/C.Two/x  # GetParam() = 3" \
    "$two_crashed" 8 8 yes
check "a failed check beside a crashed leak check" "1:A.One;2:B.Two" \
    "$(record A.One "$passed_then_crashed" 1)$(record B.Two "$failed_check" 2)" 0 1 no
check "one of two tests failed" "1:A.One" "$(record A.One "$one_of_two_failed" 1)" 0 1 no
check "ended before its tests did" "1:A.One" "$(record A.One "$died_mid_test" 1)" 0 1 no
check "a leak found" "1:A.One" "$(record A.One "$leak_found" 1)" 0 1 no
check "undefined behaviour found" "1:A.One" "$(record A.One "$ub_found" 1)" 0 1 no
for form in "${report_forms[@]}"; do
    reported="[  PASSED  ] 1 test.
$form
Tracer caught signal 11: addr=0x161f8 pc=0x7f62ca8e80f0 sp=0x7f62bdf67d10
==1==LeakSanitizer has encountered a fatal error."
    check "a report: $form" "1:A.One;2:B.Two" \
        "$(record A.One "$passed_then_crashed" 1)$(record B.Two "$reported" 2)" 0 1 no
done
check "a test cut off by its time" "1:A.Slow" "$(record A.Slow "$cut_off" 1)" 0 1 no
check "the record of a test whose name begins another's" "1:A.One" \
    "$(record A.One "$failed_check" 1)$(record A.OneMore "$passed_then_crashed" 2)" 0 1 no
check "no list of failed tests" "" "$two_crashed" 0 1 no

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
