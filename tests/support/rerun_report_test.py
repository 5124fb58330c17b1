#!/usr/bin/env python3
"""The end of the Windows run's report (scripts/rerun-report.py), on the logs of a real CTest run
made as scripts/run-tests.sh makes it (--repeat until-pass:2, side by side, with a console log)
over small shell tests that print what the Windows test programs print: GoogleTest's failure
lines, the watchdog's nudge and end lines (with Windows line ends), and output without a last
line end; and over tests CTest does not run (a missing program, a disabled test), ends at their
time-out (on every run or only the first) or sees crash.

Usage: rerun_report_test.py CTEST
"""
import os
import re
import subprocess
import sys
import tempfile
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
# next run of the same test takes the second script. A first run of None names a program that
# does not exist.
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
    "missing_program": (None, None),
    "disabled": ("exit 1", None),
    "crashes": ("kill -SEGV $$", None),
    "hung": ("printf '[ RUN      ] H.Stuck\\n'; exec sleep 600", None),
    "hung_once": ("printf '[ RUN      ] S.Slow\\n'; exec sleep 600", "printf 'all passed\\n'"),
}
# Every test has a time-out, as the project's do: only the ones that end at it say so.
PROPERTIES = {"hung": "TIMEOUT 1", "hung_once": "TIMEOUT 1", "disabled": "DISABLED TRUE"}


def run_ctest(folder, tests):
    """The paths of the run's LastTest.log and console log."""
    lines = []
    for name, (first, later) in tests.items():
        mark = os.path.join(folder, name + ".failed-once")
        script = os.path.join(folder, name + ".sh")
        if first is None:
            lines.append(f'add_test({name} "{script}")\n')
        else:
            with open(script, "w") as f:
                if later is None:
                    f.write(first + "\n")
                else:
                    f.write(f"if [ -e '{mark}' ]; then\n{later}\nelse\n"
                            f"touch '{mark}'\n{first}\nfi\n")
            lines.append(f'add_test({name} "/bin/sh" "{script}")\n')
        properties = PROPERTIES.get(name, "TIMEOUT 60")
        lines.append(f"set_tests_properties({name} PROPERTIES {properties})\n")
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
        f.writelines(lines)
    logs = os.path.join(folder, "Testing", "Temporary")
    console = os.path.join(logs, "LastTestConsole.log")
    subprocess.run([CTEST, "--test-dir", folder, "--output-on-failure", "-j", "4",
                    "--repeat", "until-pass:2", "--output-log", console],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return os.path.join(logs, "LastTest.log"), console


def report(log, console):
    done = subprocess.run([sys.executable, REPORT, log, console], stdout=subprocess.PIPE,
                          text=True, check=True)
    # How long a shell test takes is no part of the report's form.
    return re.sub(r"after \d+ s:", "after N s:", done.stdout).splitlines()


def contents(path):
    with open(path, "rb") as f:
        return f.read()


class RerunReport(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.log, cls.console = run_ctest(cls.dir.name, TESTS)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_reruns_failures_and_nudges_of_a_run(self):
        hung = "its output ends: [ RUN      ] H.Stuck"
        timed_out = "ended by CTest's time-out, "
        unreadable = os.path.join(self.dir.name, "no such folder", "console.log")
        # Only the console log tells a run CTest ended at its time-out or saw crash from one
        # that failed; without it the report still names every test that did not pass.
        cases = [
            ("console log", self.console, [
                "rerun failed: crashes (failed after N s: Exception: SegFault, no output; "
                "after N s: Exception: SegFault, no output)",
                f"rerun failed: hung (failed after N s: {timed_out}{hung}; "
                f"after N s: {timed_out}{hung})",
                f"rerun passed: hung_once (its first run failed after N s: {timed_out}"
                "its output ends: [ RUN      ] S.Slow)",
            ]),
            ("no console log", unreadable, [
                "rerun failed: crashes (failed after N s: no output; after N s: no output)",
                f"rerun failed: hung (failed after N s: {hung}; after N s: {hung})",
                "rerun passed: hung_once (its first run failed after N s: "
                "its output ends: [ RUN      ] S.Slow)",
            ]),
        ]
        for case, console, told in cases:
            with self.subTest(case):
                written = {path: contents(path) for path in (self.log, self.console)}
                lines = report(self.log, console)
                for path, before in written.items():
                    self.assertEqual(contents(path), before,
                                     "the report leaves CTest's logs as they were")
                self.assertCountEqual(lines[1:], told + [
                    "rerun passed: watchdog_ended (its first run failed after N s: "
                    "the watchdog ended it in A.B)",
                    "rerun passed: gtest_failed (its first run failed after N s: "
                    "failed S.One, P/S.Two/1)",
                    "rerun failed: always_broken (failed after N s: no output; "
                    "after N s: its output ends: no native codectool at /x)",
                    "not run: missing_program (CTest did not run it: Unable to find executable: "
                    f"{os.path.join(self.dir.name, 'missing_program.sh')})",
                    "not run: disabled (CTest did not run it: disabled)",
                    "nudge: watchdog_ended, a run that failed: " + NUDGE_AB[len("watchdog: "):],
                    "nudge: watchdog_ended, a run that passed: " + NUDGE_CD[len("watchdog: "):],
                    "nudge: nudged_and_passed, a run that passed: " + NUDGE_EF[len("watchdog: "):],
                ])
                self.assertEqual(lines[0], "== tests that passed only when run again, failed every "
                                           "run or did not run, and the watchdog's nudges")

    def test_a_clean_run_says_so_in_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            lines = report(*run_ctest(folder, {"quiet": TESTS["quiet"],
                                               "chatty": ("printf 'watchdog: none\\n'", None)}))
        self.assertEqual(lines, ["== no test passed only when run again, and the watchdog nudged no test"])

    def test_a_missing_log_is_said_and_fails_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            lines = report(os.path.join(folder, "LastTest.log"), os.path.join(folder, "console.log"))
        self.assertEqual(len(lines), 1)
        self.assertTrue(lines[0].startswith("== no report on reruns and watchdog nudges: "), lines)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
