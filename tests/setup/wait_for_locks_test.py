#!/usr/bin/env python3
"""The set-up's wait for the package manager's locks (scripts/wait-for-locks.py), on lock
files of the test's own, each held by a second process as apt holds its locks: an fcntl write
lock, kept until the test closes the holder's input."""
import os
import subprocess
import sys
import tempfile
import unittest

WAITER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "wait-for-locks.py")
HOLDER = ("import fcntl, os, sys; fd = os.open(sys.argv[1], os.O_RDWR); "
          "fcntl.lockf(fd, fcntl.LOCK_EX); print('held', flush=True); sys.stdin.read()")
# Long enough that only a missing wake-up could use it up; CTest's time-out is shorter.
NO_LIMIT_S = "3600"


class WaitForLocks(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.first = self.file("first")
        self.second = self.file("second")
        self.missing = os.path.join(self.dir.name, "missing")
        self.processes = []

    def tearDown(self):
        # A waiter that never wakes would otherwise keep the test waiting for it.
        for process in self.processes:
            with process:
                process.kill()
        self.dir.cleanup()

    def file(self, name):
        path = os.path.join(self.dir.name, name)
        open(path, "w").close()
        return path

    def hold(self, path):
        """Starts a holder of the file's lock; returns how the waiter should name it."""
        args = [sys.executable, "-c", HOLDER, path]
        holder = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.processes.append(holder)
        self.assertEqual(holder.stdout.readline(), "held\n")
        return holder, f"process {holder.pid} ({' '.join(args)})"

    def release(self, holder):
        holder.stdin.close()
        self.assertEqual(holder.wait(), 0)

    def wait_for(self, limit_s, *paths):
        waiter = subprocess.Popen([sys.executable, WAITER, limit_s, *paths], stderr=subprocess.PIPE,
                                  text=True)
        self.processes.append(waiter)
        return waiter

    def assert_waits_for(self, waiter, path, name):
        self.assertEqual(waiter.stderr.readline(),
                         f"setup: waiting for {path}, held by {name}, for up to {NO_LIMIT_S} s\n")

    def test_free_and_missing_files_are_not_waited_for(self):
        waiter = self.wait_for("0", self.missing, self.first)
        self.assertEqual((waiter.stderr.read(), waiter.wait()), ("", 0))

    def test_waits_for_the_holder_and_says_for_whom(self):
        holder, name = self.hold(self.second)
        waiter = self.wait_for(NO_LIMIT_S, self.missing, self.first, self.second)
        self.assert_waits_for(waiter, self.second, name)
        self.release(holder)
        self.assertEqual((waiter.stderr.read(), waiter.wait()), ("", 0))

    def test_looks_again_at_a_file_taken_while_it_waited_for_another(self):
        second_holder, second_name = self.hold(self.second)
        waiter = self.wait_for(NO_LIMIT_S, self.first, self.second)
        self.assert_waits_for(waiter, self.second, second_name)
        first_holder, first_name = self.hold(self.first)
        self.release(second_holder)
        self.assert_waits_for(waiter, self.first, first_name)
        self.release(first_holder)
        self.assertEqual((waiter.stderr.read(), waiter.wait()), ("", 0))

    def test_fails_naming_the_holder_when_the_limit_passes(self):
        _, name = self.hold(self.second)
        waiter = self.wait_for("0.2", self.first, self.second)
        self.assertEqual((waiter.stderr.read().splitlines(), waiter.wait()), ([
            f"setup: waiting for {self.second}, held by {name}, for up to 0.2 s",
            f"setup: {self.second} is still held by {name} after 0.2 s; run the set-up again once it has ended",
        ], 1))


if __name__ == "__main__":
    unittest.main()
