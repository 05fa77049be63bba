#!/usr/bin/env bash
# Runs the real Java host (bin/zel-run) on a stand-in game library and checks what it
# reports: launch, view, lifecycle, shots, quit codes, --strict and bad options.
set -uo pipefail
RUN="$1"
export ZEL_LIBRARY_PATH="$2"
WORK="$3"
rm -rf "$WORK" && mkdir -p "$WORK/game" "$WORK/writable"
failures=0

check() {  # check <description> <command...>
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
has() { grep -qF -- "$1" "$WORK/out"; }
lacks() { ! grep -qF -- "$1" "$WORK/out"; }
run() {  # run <env assignments...> -- <host options...>; sets $code
    local envs=()
    while [ "$1" != "--" ]; do envs+=("$1"); shift; done
    shift
    env "${envs[@]}" "$RUN" --game "$WORK/game" --writable "$WORK/writable" "$@" >"$WORK/out" 2>&1
    code=$?
}

# Sized view, lifecycle at frames 2 and 4, shots every 2 frames, frame limit.
run ZEL_FAKE_QUIT_AT=0 -- --frames 5 --size 320x240 --fixed-dt --background-at 2 \
    --foreground-at 4 --shots "$WORK/shots" --shot-every 2 --notch-size 90,40
cat "$WORK/out"
check "exit 0 at the frame limit" test "$code" -eq 0
check "start-up line with tag main" has "D/main: fake game start"
check "orientation asked" has "[host] orientation: landscape, debug build: true"
check "host made the view" has "fake: glview 320x240"
check "paths and notch reached the game" has "fake: launched root=$WORK/game/ writable=$WORK/writable/ notch=1 40x90"
check "lifecycle in order" bash -c "grep '^fake: \(resign\|background\|foreground\|become\)' '$WORK/out' | tr '\n' ' ' | grep -qx 'fake: resign active fake: background fake: foreground fake: become active '"
check "frames counted" has "[host] frames run: 5"
check "events counted" has "[host] lifecycle events sent: 4 (resign active, enter background, enter foreground, become active)"
check "shots counted" has "[host] shots written: 2"
check "shot files written" test -f "$WORK/shots/frame_000002.png" -a -f "$WORK/shots/frame_000004.png"

# Without --size the app makes its own view; a script quit ends the run with its code.
run ZEL_FAKE_QUIT_AT=3 ZEL_FAKE_QUIT_CODE=7 -- --fixed-dt
check "quit code is the exit code" test "$code" -eq 7
check "no host view without --size" lacks "fake: glview"
check "stopped at the quit frame" has "[host] frames run: 3"
check "no notch without the option" has "notch=0 0x0"

# Escaped script errors fail the run only with --strict.
run ZEL_FAKE_ERRORS=2 -- --frames 2 --fixed-dt --strict
check "--strict fails on escaped errors" test "$code" -eq 1
run ZEL_FAKE_ERRORS=2 -- --frames 2 --fixed-dt
check "errors alone keep exit 0" test "$code" -eq 0
check "errors reported" has "2 script error(s) escaped"

# Bad options are refused with the usage text (--fresh beside the --writable every run passes).
for bad in "--frames 0" "--size 10" "--shot-every 2" "--bogus" "--fresh"; do
    # shellcheck disable=SC2086
    run ZEL_FAKE_QUIT_AT=1 -- $bad
    check "refuses $bad" test "$code" -eq 2
    check "usage shown for $bad" has "usage: zel-run"
done

# Paced frames (no --fixed-dt) still run and stop.
run ZEL_FAKE_QUIT_AT=0 -- --frames 3
check "paced frames run" has "[host] frames run: 3"

[ "$failures" -eq 0 ] && echo "host end-to-end: all checks passed"
exit "$failures"
