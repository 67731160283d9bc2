#!/usr/bin/env python3
"""Long first lines: the real game in tmux on a VELMOR.DAT whose line 1 is huge.

A sparse file of 200 GB (line 1 is 200 GB of nothing) was read to its end at start-up, a quarter
of an hour with no way out; its holes are now passed over and the game starts at once. A
gigabyte of junk takes a while to pass over (the game runs under strace here, which makes each
read slow); SIGTERM, SIGHUP and Ctrl-C during that read end the run at once: the game reads no
further than where it was stopped, gives the terminal back, saves nothing and ends as the signal
asks (128 + the signal; 0 for Ctrl-C, the orderly exit without the save of a balance never read).
No time is asserted: a stop is told from a finished load by the bytes the game read.

Usage: long_load.py path/to/dealerduel"""
import os
import re
import shutil
import signal
import sys
import tempfile
import time

from common import FILE, MARKERS, Panes, Report, describe

GB = 1 << 30
LINE2 = b"\r\nBalance# = 42\r\n\r\n"
# Generous: the unstopped load under strace takes well under this, and a hang far longer.
WAIT = 300.0


def sparse_start(report, panes, game, work):
    directory = os.path.join(work, "sparse")
    os.mkdir(directory)
    target = os.path.join(directory, FILE)
    with open(target, "wb") as f:
        f.truncate(200 * GB)
    panes.start("sparse", directory, [game])
    started = panes.wait_for("sparse", "WAGER \u00a3", WAIT)
    problems = [] if started else ["the game did not reach the wager prompt"]
    if started and not panes.press_until_ended("sparse", "Escape"):
        problems.append("ESC did not end the run")
    if panes.status("sparse") != 0:
        problems.append(f"exit status {panes.status('sparse')}; stderr {panes.stderr('sparse')!r}")
    problems += panes.terminal_problems("sparse")
    size = os.stat(target).st_size
    # Line 1 ends at the markers appended after the 200 GB; their second line is line 2, with
    # no number; the save at ESC replaces the file.
    with open(target, "rb") as f:
        head = f.read(200)
    if size > 1000 or not head.startswith(b"Edit the value"):
        problems.append(f"the file after the run is {size} bytes, {head[:80]!r}")
    report.check(not problems, "a sparse 200 GB file: the game starts and saves", *problems,
                 "the pane:", panes.screen("sparse"))


def junk_file(path):
    block = b"z" * (1 << 20)
    with open(path, "wb") as f:
        for _ in range(GB // len(block)):
            f.write(block)
        f.write(LINE2)


def game_pid(tracer):
    """The traced game: the child of strace."""
    for _ in range(200):
        try:
            with open(f"/proc/{tracer}/task/{tracer}/children") as f:
                children = f.read().split()
            if children:
                return int(children[0])
        except OSError:
            pass
        time.sleep(0.05)
    return None


def file_position(pid, target):
    """How far the game's read-only descriptors of `target` stand, or None while it has none
    open: the furthest, as the lock's descriptor, held for the whole run, is never read and
    stands at 0. The markers' descriptor (opened to append) stands at the file's end once
    written: it says nothing of the load."""
    furthest = None
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            if os.readlink(f"/proc/{pid}/fd/{fd}") == target:
                info = {}
                with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                    for line in f:
                        key, _, value = line.partition(":")
                        info[key] = value.strip()
                if int(info.get("flags", "0"), 8) & os.O_ACCMODE == os.O_RDONLY:
                    furthest = max(furthest or 0, int(info["pos"]))
    except (OSError, KeyError, ValueError):
        pass
    return furthest


def bytes_read(log, target):
    """The bytes the traced game read from `target`, from its openat and read calls."""
    fds = set()
    total = 0
    opened = re.compile(r'openat\(AT_FDCWD, "([^"]*)", ([A-Z_|]*)[^)]*\)\s+=\s+(\d+)')
    read = re.compile(r'read\((\d+), .*\)\s+=\s+(\d+)$')
    closed = re.compile(r'close\((\d+)\)')
    # A call that another thread's call interrupts in the trace comes in two lines:
    # "PID read(3, <unfinished ...>" and later "PID <... read resumed>..., 4096) = 4096"; an
    # openat can be cut the same way. The two halves are put together again first.
    unfinished = re.compile(r'^(\d+)\s+(.*)<unfinished \.\.\.>$')
    resumed = re.compile(r'^(\d+)\s+<\.\.\. \w+ resumed>(.*)$')
    pending = {}
    with open(log) as f:
        for line in f:
            line = line.rstrip("\n")
            if m := unfinished.search(line):
                pending[m.group(1)] = m.group(2)
                continue
            if m := resumed.search(line):
                line = m.group(1) + " " + pending.pop(m.group(1), "") + m.group(2)
            if m := opened.search(line):
                if m.group(1) in (FILE, target) and "O_RDONLY" in m.group(2):
                    fds.add(m.group(3))
            elif m := read.search(line):
                if m.group(1) in fds:
                    total += int(m.group(2))
            elif m := closed.search(line):
                fds.discard(m.group(1))
    return total


def stopped_load(report, panes, game, work, target, how):
    name, stop, expected = how
    directory = os.path.dirname(target)
    before = os.stat(target).st_size
    log = os.path.join(work, f"{name}.strace")
    pane = name
    panes.start(pane, directory, ["strace", "-f", "-qq", "-s", "0", "-o", log,
                                  "-e", "trace=openat,read,close", game])
    problems = []
    tracer = None
    for _ in range(200):
        tracer = panes.pid(pane)
        if tracer:
            break
        time.sleep(0.05)
    pid = game_pid(tracer) if tracer else None
    if pid is None:
        problems.append("the game did not start")
    else:
        # Once it has read a few megabytes of line 1 the load is well under way.
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            at = file_position(pid, target)
            if at is not None and at > (8 << 20):
                break
            time.sleep(0.01)
        else:
            problems.append("the game never got into the load")
        stop(panes, pane, pid)
    if not panes.wait_for(pane, "EXIT-STATUS=", WAIT):
        problems.append("the run did not end")
    if panes.status(pane) != expected:
        problems.append(f"exit status {panes.status(pane)}, not {expected}; "
                        f"stderr {panes.stderr(pane)!r}")
    problems += panes.terminal_problems(pane)
    taken = bytes_read(log, target)
    if taken < (8 << 20):
        problems.append(f"the trace shows {taken} bytes read: it was not read as expected")
        with open(log) as f:
            lines = f.read().splitlines()
        shown = [l for l in lines if FILE in l or "unfinished" in l or "resumed" in l][:12]
        problems.append("the trace's lines of the file: " + " | ".join(shown))
    if taken >= before - len(MARKERS):
        problems.append(f"the game read {taken} bytes of {before}: the whole load ran")
    size = os.stat(target).st_size
    if size != before + len(MARKERS):
        problems.append(f"the file is {size} bytes; {before} and the markers were expected")
    with open(target, "rb") as f:
        f.seek(before)
        tail = f.read()
    if tail != MARKERS:
        problems.append(f"the file does not end with the markers: {describe(tail)}")
    report.check(not problems, f"{name} during a 1 GB line 1: the run ends "
                 f"(read {taken >> 20} MB of {before >> 20} MB)", *problems,
                 "the pane:", panes.screen(pane))


def send_signal(number):
    return lambda panes, pane, pid: os.kill(pid, number)


def ctrl_c(panes, pane, pid):
    panes.tm("send-keys", "-t", pane, "C-c")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    game = os.path.realpath(sys.argv[1])
    report = Report("long-load")
    if shutil.which("strace") is None:
        report.fail("strace is not installed")
        report.finish()
    work = tempfile.mkdtemp(prefix="dealerduel-longload-")
    panes = Panes(work)
    try:
        sparse_start(report, panes, game, work)
        directory = os.path.join(work, "junk")
        os.mkdir(directory)
        target = os.path.join(directory, FILE)
        junk_file(target)
        for how in [("SIGTERM", send_signal(signal.SIGTERM), 128 + signal.SIGTERM),
                    ("SIGHUP", send_signal(signal.SIGHUP), 128 + signal.SIGHUP),
                    ("Ctrl-C", ctrl_c, 0)]:
            stopped_load(report, panes, game, work, target, how)
    finally:
        panes.close()
        shutil.rmtree(work, ignore_errors=True)
    report.finish()


if __name__ == "__main__":
    main()
