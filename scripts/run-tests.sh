#!/usr/bin/env bash
# Runs every test of both trees. The Windows tests of the areas that open windows each get a
# display and a Wine prefix of their own (scripts/wine-run.sh) and run side by side; the other
# Windows tests share one Xvfb display and one Wine server for the whole run.
# Where the machine cannot run 32-bit programs, the Windows tests run in the 64-bit build of
# the same sources under 64-bit Wine instead of the 32-bit product build.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
wintree=win32
if ! "$top/scripts/can-run-32bit.sh"; then
  wintree=win64
  echo "== this machine runs no 32-bit programs: building the 64-bit Windows test tree"
  make -C "$top" --no-print-directory BUILD="$PX_BUILD_DIR" win64 || exit 1
  export PX_WINE_ARCH=win64
fi
. "$top/scripts/wine-env.sh"
"$top/scripts/wine-prefix.sh"
# The areas' own prefixes are copies of the shared one, made before its server runs again.
mapfile -t areas < <(ctest --test-dir "$PX_BUILD_DIR/$wintree" --show-only=json-v1 2>/dev/null | python3 -c '
import json, sys
for test in json.load(sys.stdin).get("tests", []):
    for p in test.get("properties", []):
        if p.get("name") == "ENVIRONMENT":
            for v in p.get("value", []):
                if v.startswith("PX_TEST_AREA="):
                    print(v.split("=", 1)[1])
')
for area in "${areas[@]}"; do
  PX_TEST_AREA=$area "$top/scripts/wine-prefix.sh"
done

. "$top/scripts/xvfb-start.sh"
[ -n "${DISPLAY:-}" ] || start_xvfb
wineserver -p 60 >/dev/null 2>&1 || true
# Wine's background services would otherwise start inside the first test and hold CTest's
# output pipes open after it ends; start them here, detached from any pipe.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # What an area's run leaves when CTest kills it at its time-out.
  for area in "${areas[@]}"; do
    WINEPREFIX=$PX_WINE_TEMPLATE-areas/$area wineserver -k >/dev/null 2>&1 || true
    pidfile=$PX_WINE_TEMPLATE-areas/$area.xvfb-pid
    if [ -f "$pidfile" ]; then
      pid=$(cat "$pidfile")
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && kill "$pid" 2>/dev/null
      rm -f "$pidfile"
    fi
  done
  true
}
trap cleanup EXIT

jobs=$(nproc)
status=0
# PX_TEST_STAGES=wine runs the Windows tests alone (the test bed's own timing runs).
stages=" ${PX_TEST_STAGES:-native wine} "
if [[ $stages == *" native "* ]]; then
  # The links between the built components, which no include shows, form no cycle either.
  links=$(python3 "$top/scripts/check-includes.py" --objects "$PX_BUILD_DIR/native") || status=1
  grep -v '^known' <<<"$links"
  echo "== native tests"
  ctest --test-dir "$PX_BUILD_DIR/native" --output-on-failure -j "$jobs" || status=1
fi
[[ $stages == *" wine "* ]] || exit $status
echo "== Windows tests under Wine ($wintree build)"
# Under a heavy load, Wine now and then starts a program that prints nothing and fails (seen
# once in several hundred runs of a reference script under 64-bit Wine), or leaves a thread
# waiting for good on a message sent to another thread that sits idle (seen under 32-bit Wine
# in the image window tests; the test programs' watchdog nudges the threads and, when that does
# not help, ends the test): a test that fails is run once more, and one that fails twice fails
# the run. A thread whose own message queue was closed waits so every time: tests start Unix
# programs through start_unix_program, which closes none of the handles Wine hands back.
repeat=(--repeat until-pass:2)
# What CTest prints goes to a log too: only there does it say which runs it ended at their
# time-out.
ctest --test-dir "$PX_BUILD_DIR/$wintree" --output-on-failure -j "$jobs" "${repeat[@]}" \
  --output-log "$PX_BUILD_DIR/$wintree/Testing/Temporary/LastTestConsole.log" || status=1
# CTest's summary counts a test that passed when run again as passed, and a watchdog's nudge
# shows only in its test's output: both are listed from CTest's log, after the summary.
python3 "$top/scripts/rerun-report.py" "$PX_BUILD_DIR/$wintree/Testing/Temporary/LastTest.log" \
  "$PX_BUILD_DIR/$wintree/Testing/Temporary/LastTestConsole.log"
exit $status
