#!/usr/bin/env python3
"""The end of the Windows run's report (scripts/rerun-report.py), on the log of a real CTest run
with --repeat until-pass:2 over small shell tests that print what the Windows test programs
print: GoogleTest's failure lines, the watchdog's nudge and end lines (with Windows line ends),
and output without a last line end.

Usage: rerun_report_test.py CTEST
"""
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

CTEST = sys.argv[1] if len(sys.argv) > 1 else "ctest"
REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "rerun-report.py")
NUDGE_AB = ("watchdog: nudged 2 threads in A.B after 180 s without progress "
            "(the process used 0.4 s of processor time meanwhile)")
END_AB = ("watchdog: still no progress in A.B 30 s after the nudge, with the process idle: "
          "ending the test program")
NUDGE_CD = "watchdog: nudged 1 thread in the set-up of suite C after 390 s without progress"
NUDGE_EF = "watchdog: nudged 3 threads in E.F after 5 s without progress"

# name: (first run, later runs) as shell scripts; a run that fails leaves a mark, so the
# next run of the same test takes the second script.
TESTS = {
    "watchdog_ended": (
        f"printf '[ RUN      ] A.B\\r\\n{NUDGE_AB}\\r\\n{END_AB}\\r\\n'; exit 124",
        f"printf '{NUDGE_CD}\\r\\n'",
    ),
    "gtest_failed": (
        "printf '[  FAILED  ] S.One (5 ms)\\n[  FAILED  ] P/S.Two/1\\n"
        "[  FAILED  ] 2 tests, listed below:\\n[  FAILED  ] S.One\\n'; exit 1",
        "printf 'all passed\\n'",
    ),
    "nudged_and_passed": (f"printf 'before\\n{NUDGE_EF}'", None),
    "quiet": ("true", None),
    "always_broken": ("exit 3", "printf 'Running main()\\nno native codectool at /x\\n\\n'; exit 3"),
}


def run_ctest(folder, tests):
    lines = []
    for name, (first, later) in tests.items():
        mark = os.path.join(folder, name + ".failed-once")
        script = os.path.join(folder, name + ".sh")
        with open(script, "w") as f:
            if later is None:
                f.write(first + "\n")
            else:
                f.write(f"if [ -e '{mark}' ]; then\n{later}\nelse\ntouch '{mark}'\n{first}\nfi\n")
        lines.append(f'add_test({name} "/bin/sh" "{script}")\n')
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
        f.writelines(lines)
    subprocess.run([CTEST, "--test-dir", folder, "--repeat", "until-pass:2"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return os.path.join(folder, "Testing", "Temporary", "LastTest.log")


def report(log):
    done = subprocess.run([sys.executable, REPORT, log], stdout=subprocess.PIPE, text=True,
                          check=True)
    # How long a shell test takes is no part of the report's form.
    return re.sub(r"after \d+ s:", "after N s:", done.stdout).splitlines()


class RerunReport(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_reruns_failures_and_nudges_of_a_run(self):
        lines = report(run_ctest(self.dir.name, TESTS))
        self.assertEqual(lines[0], "== tests that passed only when run again or failed every run, "
                                   "and the watchdog's nudges")
        self.assertCountEqual(lines[1:], [
            "rerun passed: watchdog_ended (its first run failed after N s: "
            "the watchdog ended it in A.B)",
            "rerun passed: gtest_failed (its first run failed after N s: failed S.One, P/S.Two/1)",
            "rerun failed: always_broken (failed after N s: no output; "
            "after N s: its output ends: no native codectool at /x)",
            "nudge: watchdog_ended, a run that failed: " + NUDGE_AB[len("watchdog: "):],
            "nudge: watchdog_ended, a run that passed: " + NUDGE_CD[len("watchdog: "):],
            "nudge: nudged_and_passed, a run that passed: " + NUDGE_EF[len("watchdog: "):],
        ])

    def test_a_clean_run_says_so_in_one_line(self):
        lines = report(run_ctest(self.dir.name, {"quiet": TESTS["quiet"],
                                                 "chatty": ("printf 'watchdog: none\\n'", None)}))
        self.assertEqual(lines, ["== no test passed only when run again, and the watchdog nudged no test"])

    def test_a_missing_log_is_said_and_fails_nothing(self):
        lines = report(os.path.join(self.dir.name, "LastTest.log"))
        self.assertEqual(len(lines), 1)
        self.assertTrue(lines[0].startswith("== no report on reruns and watchdog nudges: "), lines)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
