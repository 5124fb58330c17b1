#!/usr/bin/env python3
"""The Windows test programs' watchdog (tests/support/test_watchdog_win.cpp) on its probe
program (watchdog_probe_win.cpp), run under Wine.

Usage: watchdog_probe_test.py real|short EMULATOR PROBE.EXE

real:  the watchdog's own periods (180 s, then 30 s): a test stuck in a send to a thread that
       never pumps ends the program with a failure within about four minutes, naming the test.
short: periods of a few seconds: the nudge reaches every thread that owns a window, and a test
       it woke goes on and passes; a test that keeps working without progress is nudged again
       and passes; the next test stalls and the program ends.

The probe's output is shown only when a check fails, so that the watchdog lines in the run's
log are those of real suites.
"""
import os
import subprocess
import sys
import time
import unittest

PERIODS = sys.argv[1] if len(sys.argv) > 1 else ""
EMULATOR = sys.argv[2] if len(sys.argv) > 2 else ""
PROBE = sys.argv[3] if len(sys.argv) > 3 else ""
WATCHDOG_EXIT_CODE = 124
# About four minutes for the 210 s of the watchdog, with Wine's start on a loaded machine.
REAL_LIMIT_S = 300
# A probe that the watchdog does not end fails here rather than at CTest's time-out.
LIMIT_S = 400
STALL = "WatchdogStall.SendToThreadThatNeverPumps"
NUDGE = "WatchdogNudge.ReachesEveryThreadThatOwnsAWindow"
BUSY = "WatchdogNudge.WorkingTestOutlastsBothPeriods"


def run_probe(tests, periods):
    """Runs the probe's `tests` with PX_TEST_WATCHDOG_S=periods (None: the defaults); returns
    the exit code, the output's lines and the seconds it took."""
    env = dict(os.environ)
    env.pop("PX_TEST_WATCHDOG_S", None)
    if periods:
        env["PX_TEST_WATCHDOG_S"] = periods
    start = time.monotonic()
    done = subprocess.run([EMULATOR, PROBE, "--gtest_filter=" + ":".join(tests)], env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=LIMIT_S)
    elapsed = time.monotonic() - start
    lines = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
    return done.returncode, lines, elapsed


def nudge_line(test, threads, after_s):
    noun = "thread" if threads == 1 else "threads"
    return f"watchdog: nudged {threads} {noun} in {test} after {after_s} s without progress"


def end_line(test, end_s):
    return (f"watchdog: still no progress in {test} {end_s} s after the nudge, with the process idle: "
            "ending the test program")


class ProbeTest(unittest.TestCase):
    def check_output(self, lines, expected_in_order, message):
        """The expected lines come in this order, each whole but for GoogleTest's time."""
        at = 0
        for expected in expected_in_order:
            found = [i for i in range(at, len(lines))
                     if lines[i] == expected or lines[i].startswith(expected + " (")]
            self.assertTrue(found, f"no line {expected!r} in its place:\n{message}")
            at = found[0] + 1


class RealPeriods(ProbeTest):
    def test_stalled_send_ends_the_program_with_the_real_periods(self):
        code, lines, elapsed = run_probe([STALL], None)
        output = "\n".join("  | " + line for line in lines)
        print(f"the stalled probe ended after {elapsed:.0f} s with exit code {code}")
        self.assertEqual(code, WATCHDOG_EXIT_CODE, output)
        self.assertLess(elapsed, REAL_LIMIT_S, output)
        # The stalled thread owns the one window; nothing answers the nudge.
        self.check_output(lines, [nudge_line(STALL, 1, 180), end_line(STALL, 30)], output)


class ShortPeriods(ProbeTest):
    def test_nudge_wakes_every_window_thread_and_only_a_stall_ends_the_program(self):
        code, lines, elapsed = run_probe([NUDGE, BUSY, STALL], "3,10")
        output = "\n".join("  | " + line for line in lines)
        print(f"the probe ended after {elapsed:.0f} s with exit code {code}")
        self.assertEqual(code, WATCHDOG_EXIT_CODE, output)
        # The woken test ends well within the second period and passes; the watchdog then
        # watches the next test from its start. The working one is nudged again after both
        # periods and another nudge period.
        self.check_output(lines, [
            "[ RUN      ] " + NUDGE,
            nudge_line(NUDGE, 3, 3),
            "[       OK ] " + NUDGE,
            "[ RUN      ] " + BUSY,
            nudge_line(BUSY, 3, 3),
            nudge_line(BUSY, 3, 3 + 10 + 3),
            "[       OK ] " + BUSY,
            "[ RUN      ] " + STALL,
            nudge_line(STALL, 1, 3),
            end_line(STALL, 10),
        ], output)
        self.assertFalse([line for line in lines if "[  FAILED  ]" in line], output)


if __name__ == "__main__":
    if PERIODS not in ("real", "short") or not EMULATOR or not PROBE:
        sys.exit(__doc__)
    unittest.main(argv=[sys.argv[0], "-v", {"real": "RealPeriods", "short": "ShortPeriods"}[PERIODS]])
