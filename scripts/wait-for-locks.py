#!/usr/bin/env python3
"""Waits until no other process holds a lock on any of the given files, for the set-up.

apt and dpkg lock their files with fcntl record locks, which the kernel names the holder of.
The wait blocks in the kernel for a shared lock, so it ends when the holder lets go, and drops
the shared lock at once. Whenever a file had to be waited for, every file is looked at again:
apt takes its locks one after another, and all must have been seen free in one pass. A file
that does not exist is held by nobody (apt makes its lock files on first use).

Prints one line when it starts waiting for a holder; when the time limit passes, names the
holder and exits 1.

Usage: scripts/wait-for-locks.py LIMIT_SECONDS FILE...
"""
import fcntl
import os
import signal
import struct
import sys
import time

# struct flock as F_GETLK fills it: type, whence, start, length, pid. With native alignment
# this is its layout on Linux wherever Python is built with 64-bit file offsets.
FLOCK = "hhqqi"


class TimeLimit(Exception):
    pass


def log(text):
    print(f"setup: {text}", file=sys.stderr, flush=True)


def holder(fd):
    """The pid of the process holding a lock that excludes a writer, 0 when it is not visible
    here (another PID namespace), None when there is no such lock."""
    query = struct.pack(FLOCK, fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
    lock_type, _, _, _, pid = struct.unpack(FLOCK, fcntl.fcntl(fd, fcntl.F_GETLK, query))
    return None if lock_type == fcntl.F_UNLCK else pid


def describe(pid):
    if pid <= 0:
        return "a process outside this system's view"
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().rstrip(b"\0").replace(b"\0", b" ").decode(errors="replace")
        if not command:
            with open(f"/proc/{pid}/comm") as f:
                command = f.read().strip()
    except OSError:
        command = "ended"
    return f"process {pid} ({command})"


def wait_until_free(fd, deadline):
    """Waits for the file's lock; False when the deadline passes first."""
    remaining = deadline - time.monotonic()
    if remaining <= 0:
        return False
    signal.setitimer(signal.ITIMER_REAL, remaining)
    try:
        fcntl.lockf(fd, fcntl.LOCK_SH)
    except TimeLimit:
        return False
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    fcntl.lockf(fd, fcntl.LOCK_UN)
    return True


def raise_time_limit(signum, frame):
    raise TimeLimit()


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    limit_s = max(0.0, float(argv[0]))
    paths = argv[1:]
    deadline = time.monotonic() + limit_s
    signal.signal(signal.SIGALRM, raise_time_limit)
    announced = set()
    while True:
        waited = False
        for path in paths:
            try:
                fd = os.open(path, os.O_RDONLY)
            except FileNotFoundError:
                continue
            try:
                pid = holder(fd)
                if pid is None:
                    continue
                if (path, pid) not in announced:
                    announced.add((path, pid))
                    log(f"waiting for {path}, held by {describe(pid)}, for up to {limit_s:g} s")
                if not wait_until_free(fd, deadline):
                    now = holder(fd)
                    log(f"{path} is still held by {describe(pid if now is None else now)} "
                        f"after {limit_s:g} s; run the set-up again once it has ended")
                    return 1
                waited = True
            finally:
                os.close(fd)
        if not waited:
            return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
