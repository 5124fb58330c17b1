#!/usr/bin/env python3
"""Reports, from CTest's log of a run (<tree>/Testing/Temporary/LastTest.log) and what CTest
printed on the console during it (written with --output-log), what CTest's summary leaves out:
each test that failed and was run again (--repeat until-pass), with what its failed runs printed
about the failure, and each nudge of the Windows test programs' watchdog
(tests/support/test_watchdog_win.cpp), which shows only in the output of a test, passed or not.
It names every other test that did not pass too, as the summary does: one CTest did not run (its
program missing, a disabled test), which LastTest.log shows as passed, and a run that CTest ended
at the test's time-out, which LastTest.log shows as failed like any other: the console log gives
each run's status as CTest saw it (Passed, Failed, Timeout, Not Run, Exception: ...).

Usage: scripts/rerun-report.py LASTTEST_LOG CONSOLE_LOG

Prints one line per test that passed only when run again ("rerun passed: ..."), per test that
failed every run ("rerun failed: ..."), per test CTest did not run ("not run: ..."), and per
nudge ("nudge: ..."), or one line saying there were none. A failed run that CTest ended at the
test's time-out says so, and one whose status is neither Failed nor Timeout gives that status.
Without a readable CONSOLE_LOG the report comes from LASTTEST_LOG alone, where a run that timed
out reads as failed.
"""
import re
import sys

HEADER = re.compile(r"^(\d+)/\d+ Testing: (.+)$")
TIME = re.compile(r"^Test time = +([0-9.]+) sec$")
RESULT = re.compile(r"^Test (Passed|Failed|Not Run|Skipped)\b")
# CTest writes a start time only for a run it started.
NOT_STARTED = re.compile(r'^".+" start time: *$')
ELAPSED = re.compile(r'^".+" time elapsed: ')
LOG_EDGES = ("Start testing:", "End testing:")
END_OF_OUTPUT = "<end of output>"
NUDGE = re.compile(r"watchdog: (nudged \d+ threads? in .+ after \d+ s without progress.*)")
WATCHDOG_END = re.compile(r"watchdog: still no progress in (.+) \d+ s after the nudge")
GTEST_FAILED = re.compile(r"^\[  FAILED  \] ([\w/]+\.[\w/]+)")

# The console line of a run that ended: " 3/12 Test  #4: name .....***Failed    0.13 sec", and
# for a run again "      Test  #4: name ...", the name padded with dots to a common width.
CONSOLE_RUN = re.compile(r"^ *(?:\d+/\d+ +)?Test +#(\d+): (.*)$")
# Where the console log switches between CTest's kinds of message, e.g. "[HANDLER_OUTPUT] ".
CONSOLE_MARK = re.compile(r"^\[[A-Z_]+\] *$")
# CTest marks every status but Passed with "***".
STATUS_START = re.compile(r"^(?:\*\*\*(?=\S)| +(?=Passed\b))")
# A time of four digits leaves a single space before it.
STATUS_TIME = re.compile(r"\s+[0-9.]+ sec\s*$")


class Run:
    def __init__(self, name):
        self.name = name
        self.output = []
        self.seconds = None
        self.result = None
        # Why CTest did not run it, or None for a run it started.
        self.not_run = None
        # As the console log gives it ("Passed", "Timeout", "Exception: SegFault", ...), or
        # None where it does not.
        self.status = None

    @property
    def not_run_by_ctest(self):
        return self.not_run is not None or (self.status or "").startswith("Not Run")

    @property
    def passed(self):
        if self.not_run_by_ctest:
            return False
        if self.status is not None:
            return self.status in ("Passed", "Skipped")
        return self.result in ("Passed", "Skipped")

    def why_not_run(self):
        if self.not_run:
            return self.not_run
        return "disabled" if self.status == "Not Run (Disabled)" else None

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
        if self.status == "Timeout":
            return f"after {seconds} s: ended by CTest's time-out, {self.why_failed()}"
        if self.status not in (None, "Failed"):
            return f"after {seconds} s: {self.status}, {self.why_failed()}"
        return f"after {seconds} s: {self.why_failed()}"


def read_runs(lines):
    """The runs of the log in the order CTest ended them, a test run again having one each time,
    and the tests' names by CTest's number for them."""
    runs = []
    names = {}
    run = None
    in_output = False
    after_output_header = False
    # What CTest writes between two runs' entries: the reason it did not start the next.
    between = []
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
            run = Run(header.group(2))
            runs.append(run)
            names[int(header.group(1))] = run.name
            after_output_header = False
            reasons, between = between or [], None
            continue
        if between is not None:
            if line.strip() and set(line) != {"-"} and not line.startswith(LOG_EDGES):
                between.append(line.strip())
            continue
        if ELAPSED.match(line):
            between = []
            continue
        if NOT_STARTED.match(line):
            # CTest logs a reason for each test it does not start but a disabled one.
            run.not_run = "; ".join(reasons) or "disabled"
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
    return runs, names


def status_of(text):
    """The status in what follows a console line's dots, or None when there is none."""
    start = STATUS_START.match(text)
    if not start:
        return None
    status = STATUS_TIME.sub("", text[start.end():])
    # A reason after a failure ("Failed  Required regular expression not found. ...") is no
    # part of the status.
    return status.split("  ")[0].strip() or None


def read_statuses(lines, names):
    """Each test's runs' statuses in the order CTest ended them, from its console log."""
    statuses = {}
    lines = [raw.rstrip("\r\n") for raw in lines]
    for i, line in enumerate(lines):
        m = CONSOLE_RUN.match(line)
        if not m:
            continue
        name = names.get(int(m.group(1)))
        rest = m.group(2)
        if name is None or not rest.startswith(name + " ..."):
            continue
        status_text = rest[len(name) + 1:].lstrip(".")
        if not status_text.strip():
            # The log file, unlike the console, can break the line before the status.
            following = (l for l in lines[i + 1:] if l.strip() and not CONSOLE_MARK.match(l))
            status_text = next(following, "")
        statuses.setdefault(name, []).append(status_of(status_text))
    return statuses


def add_statuses(runs, statuses):
    by_name = {}
    for run in runs:
        by_name.setdefault(run.name, []).append(run)
    for name, its_runs in by_name.items():
        its_statuses = statuses.get(name, [])
        # Runs that do not pair off one to one (output that reads like CTest's own lines, a
        # console log of another run) are left to LastTest.log.
        if len(its_statuses) == len(its_runs):
            for run, status in zip(its_runs, its_statuses):
                run.status = status


def report(runs):
    by_name = {}
    for run in runs:
        by_name.setdefault(run.name, []).append(run)
    lines = []
    for name, its_runs in by_name.items():
        if its_runs[-1].not_run_by_ctest:
            why = its_runs[-1].why_not_run()
            lines.append(f"not run: {name} (CTest did not run it{': ' + why if why else ''})")
            continue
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
    if len(argv) != 3:
        sys.exit(__doc__)
    try:
        with open(argv[1], encoding="utf-8", errors="replace") as log:
            runs, names = read_runs(log)
    except OSError as error:
        print(f"== no report on reruns and watchdog nudges: {error}")
        return 0
    try:
        with open(argv[2], encoding="utf-8", errors="replace") as console:
            add_statuses(runs, read_statuses(console, names))
    except OSError:
        pass
    lines = report(runs)
    if not lines:
        print("== no test passed only when run again, and the watchdog nudged no test")
        return 0
    print("== tests that passed only when run again, failed every run or did not run, "
          "and the watchdog's nudges")
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
