#!/usr/bin/env python3
"""Reports, from CTest's log of a run (<tree>/Testing/Temporary/LastTest.log), what CTest's
summary leaves out: each test that failed and was run again (--repeat until-pass), with what
its failed runs printed about the failure, and each nudge of the Windows test programs'
watchdog (tests/support/test_watchdog_win.cpp), which shows only in the output of a test,
passed or not.

Usage: scripts/rerun-report.py LASTTEST_LOG

Prints one line per test that passed only when run again ("rerun passed: ..."), per test that
failed every run ("rerun failed: ..."), and per nudge ("nudge: ..."), or one line saying there
were none.
"""
import re
import sys

HEADER = re.compile(r"^\d+/\d+ Testing: (.+)$")
TIME = re.compile(r"^Test time = +([0-9.]+) sec$")
RESULT = re.compile(r"^Test (Passed|Failed|Not Run|Skipped)\b")
END_OF_OUTPUT = "<end of output>"
NUDGE = re.compile(r"watchdog: (nudged \d+ threads? in .+ after \d+ s without progress.*)")
WATCHDOG_END = re.compile(r"watchdog: still no progress in (.+) \d+ s after the nudge")
GTEST_FAILED = re.compile(r"^\[  FAILED  \] ([\w/]+\.[\w/]+)")


class Run:
    def __init__(self, name):
        self.name = name
        self.output = []
        self.seconds = None
        self.result = None

    @property
    def passed(self):
        return self.result in ("Passed", "Skipped")

    def why_failed(self):
        """What the run's output says about its failure."""
        ended = [m.group(1) for m in map(WATCHDOG_END.search, self.output) if m]
        if ended:
            return "the watchdog ended it in " + ", ".join(ended)
        failed = []
        for m in map(GTEST_FAILED.match, self.output):
            if m and m.group(1) not in failed:
                failed.append(m.group(1))
        if failed:
            return "failed " + ", ".join(failed)
        # A script's or a crashed program's last word.
        said = [line.strip() for line in self.output if line.strip()]
        if not said:
            return "no output"
        last = said[-1]
        return "its output ends: " + (last if len(last) <= 120 else last[:117] + "...")

    def describe_failure(self):
        seconds = "?" if self.seconds is None else f"{self.seconds:.0f}"
        return f"after {seconds} s: {self.why_failed()}"


def read_runs(lines):
    """The runs of the log in the order CTest ended them; a test run again has one each time."""
    runs = []
    run = None
    in_output = False
    after_output_header = False
    for raw in lines:
        line = raw.rstrip("\r\n").rstrip("\r")
        if in_output:
            if line.endswith(END_OF_OUTPUT):
                rest = line[: -len(END_OF_OUTPUT)]
                if rest:
                    run.output.append(rest.rstrip("\r"))
                in_output = False
            else:
                run.output.append(line)
            continue
        header = HEADER.match(line)
        if header:
            run = Run(header.group(1))
            runs.append(run)
            after_output_header = False
            continue
        if run is None:
            continue
        if line == "Output:":
            after_output_header = True
            continue
        if after_output_header:
            after_output_header = False
            if set(line) == {"-"}:
                in_output = True
                continue
        time = TIME.match(line)
        if time:
            run.seconds = float(time.group(1))
            continue
        result = RESULT.match(line)
        if result and run.result is None:
            run.result = result.group(1)
    return runs


def report(runs):
    by_name = {}
    for run in runs:
        by_name.setdefault(run.name, []).append(run)
    lines = []
    for name, its_runs in by_name.items():
        failed = [run for run in its_runs if not run.passed]
        if not failed:
            continue
        failures = "; ".join(run.describe_failure() for run in failed)
        if its_runs[-1].passed:
            plural = "its first run" if len(failed) == 1 else f"{len(failed)} runs"
            lines.append(f"rerun passed: {name} ({plural} failed {failures})")
        else:
            lines.append(f"rerun failed: {name} (failed {failures})")
    for run in runs:
        outcome = "passed" if run.passed else "failed"
        for m in map(NUDGE.search, run.output):
            if m:
                lines.append(f"nudge: {run.name}, a run that {outcome}: {m.group(1)}")
    return lines


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    try:
        with open(argv[1], encoding="utf-8", errors="replace") as log:
            runs = read_runs(log)
    except OSError as error:
        print(f"== no report on reruns and watchdog nudges: {error}")
        return 0
    lines = report(runs)
    if not lines:
        print("== no test passed only when run again, and the watchdog nudged no test")
        return 0
    print("== tests that passed only when run again or failed every run, and the watchdog's nudges")
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
