#!/usr/bin/env python3
"""Kill during the save of a file with two names (a hard link beside it): the driver saves 1, 2,
3, ... with the game's own save, printing each value once its save has returned, and is killed
(SIGKILL) at a random moment. Whatever the kill cut short, the next start must leave one file
under both names (the same inode, two links) holding the last printed value or the next one,
then the markers, and no temporary; a rewrite in place that the kill tore is finished from the
temporary. The same harness must catch a save that renames over the name (the file is split
from its other name) and one that rewrites in place with no temporary (a torn file is lost).

Usage: link_kills.py path/to/balance_driver"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from common import FILE, MARKERS, SCALE, Driver, Report, clean, clean_value, describe, read, \
    rng, temporaries, write

KILLS = 300 * SCALE
LONGEST_DELAY = 0.008
OTHER = "other-name.dat"


def one_kill(driver, directory, first, saver, random):
    """Starts a save loop from `first`, kills it, runs the next start and checks both names.
    Returns (problems, the file was torn by the kill, the value to start the next from)."""
    path = os.path.join(directory, FILE)
    other = os.path.join(directory, OTHER)
    before = read(path)
    loop = subprocess.Popen([driver.path, "save-loop", path, str(first), saver],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(random.uniform(0, LONGEST_DELAY))
    loop.send_signal(signal.SIGKILL)
    out, _ = loop.communicate()
    printed = [int(v) for v in out.split(b"\n")[:-1]]
    last = printed[-1] if printed else None
    killed = read(path)
    torn = killed != before and clean_value(killed) is None

    problems = []
    start = driver.run("start", path)
    if start.returncode != 0:
        problems.append(f"the next start failed ({start.returncode}): {start.stderr.strip()}")
    after = read(path)
    if last is None:
        allowed = {"the file as it was": before + MARKERS,
                   f"{first} (the first save)": clean(first) + MARKERS}
    else:
        allowed = {f"{last} (the last printed)": clean(last) + MARKERS,
                   f"{last + 1} (the next)": clean(last + 1) + MARKERS}
    if after not in allowed.values():
        problems.append(f"after the next start the file is {describe(after)}; "
                        f"allowed: {', '.join(allowed)}")
    a, b = os.lstat(path), os.lstat(other)
    if (a.st_ino, a.st_nlink) != (b.st_ino, 2):
        problems.append(f"the file was split from its other name (inodes {a.st_ino} and "
                        f"{b.st_ino}, {a.st_nlink} links)")
        os.unlink(other)
        os.link(path, other)
    if temporaries(directory):
        problems.append(f"the next start left {temporaries(directory)}")
    if after not in allowed.values():
        write(path, clean(0) + MARKERS)  # the next kill starts from a sound file
    return problems, torn, max(first, last or first) + 2


def harness(driver, saver, random):
    """KILLS kills of one saver; returns (kills caught, examples, kills that tore the file)."""
    directory = tempfile.mkdtemp(prefix=f"dealerduel-link-kill-{saver}-")
    try:
        write(os.path.join(directory, FILE), clean(0) + MARKERS)
        os.link(os.path.join(directory, FILE), os.path.join(directory, OTHER))
        first, caught, examples, torn = 1, 0, [], 0
        for _ in range(KILLS):
            problems, was_torn, first = one_kill(driver, directory, first, saver, random)
            torn += was_torn
            if problems:
                caught += 1
                if len(examples) < 3:
                    examples.append("; ".join(problems))
        return caught, examples, torn
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    driver = Driver(sys.argv[1])
    random = rng()
    report = Report("kill-during-linked-save")

    bad, examples, torn = harness(driver, "real", random)
    report.check(bad == 0, f"the game's save of a file with two names: {KILLS} kills, {bad} bad "
                 f"outcomes ({torn} kills tore the file, every one finished by the next start)",
                 *examples)
    caught = {}
    for saver in ("nodirsync", "truncate"):
        caught[saver], examples, _ = harness(driver, saver, random)
        report.check(caught[saver] > 0, f"negative control {saver}: caught by "
                     f"{caught[saver]}/{KILLS} kills", *examples[:1])
    print(f"kill-during-linked-save: {KILLS} kills, {bad} bad, {torn} torn files finished; "
          f"negative controls caught: rename over the name {caught['nodirsync']}/{KILLS}, "
          f"rewrite without a temporary {caught['truncate']}/{KILLS}")
    report.finish()


if __name__ == "__main__":
    main()
