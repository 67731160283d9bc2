#!/usr/bin/env python3
"""Kill during save: the driver saves 1, 2, 3, ... with the game's own save, printing each value
once its save has returned, and is killed (SIGKILL) at a random moment. Whenever it dies, the
file must be a complete clean file holding the last printed value or the next one, and the next
start must remove whatever temporary file the kill left. The same harness, run on a save that
deletes and then creates and on one that truncates in place, must catch both.

Usage: kill_save.py path/to/balance_driver"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from common import FILE, SCALE, Driver, Report, clean, clean_value, describe, read, rng, \
    temporaries, write, number_text

KILLS = 1000 * SCALE
# Kills land from before the driver's first save (it takes about a millisecond to start) to
# well into its loop.
LONGEST_DELAY = 0.008


def one_kill(driver, directory, first, saver, random):
    """Starts a save loop from `first`, kills it, and checks the file and the next start.
    Returns (problems, values saved, a temporary was left, the value to start the next from)."""
    path = os.path.join(directory, FILE)
    before = read(path)
    loop = subprocess.Popen([driver.path, "save-loop", path, str(first), saver],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(random.uniform(0, LONGEST_DELAY))
    loop.send_signal(signal.SIGKILL)
    out, err = loop.communicate()
    problems = []
    if loop.returncode != -signal.SIGKILL:
        problems.append(f"the save loop ended by itself (status {loop.returncode}): "
                        f"{err.decode(errors='replace').strip()}")
    # Only whole lines were said; a value is printed once its save has returned.
    printed = [int(v) for v in out.split(b"\n")[:-1]]
    if printed != list(range(first, first + len(printed))):
        problems.append(f"the loop printed {printed[:5]}... from {first}")
    last = printed[-1] if printed else None

    after = read(path)
    if last is None:
        allowed = {"the file as it was": before, f"{first} (the first save)": clean(first)}
    else:
        allowed = {f"{last} (the last printed)": clean(last), f"{last + 1} (the next)": clean(last + 1)}
    if after not in allowed.values():
        problems.append(f"after the kill the file is {describe(after)}; "
                        f"allowed: {', '.join(allowed)}")

    left = temporaries(directory)
    start = driver.run("start", path)
    if start.returncode != 0:
        problems.append(f"the next start failed ({start.returncode}): {start.stderr.strip()}")
    if temporaries(directory):
        problems.append(f"the next start left {temporaries(directory)} (the kill left {left})")
    value = clean_value(after)
    if value is not None and start.stdout != number_text(value) + "\n":
        problems.append(f"the next start read {start.stdout!r} from a file holding {value}")
    return problems, len(printed), bool(left), max(first, last or first) + 2


def harness(driver, saver, random):
    """KILLS kills of one saver in one directory; returns (kills caught, problems, figures)."""
    directory = tempfile.mkdtemp(prefix=f"dealerduel-kill-{saver}-")
    try:
        write(os.path.join(directory, FILE), clean(0))
        first = 1
        caught, examples, saved, left = 0, [], [], 0
        for _ in range(KILLS):
            problems, count, leftover, first = one_kill(driver, directory, first, saver, random)
            saved.append(count)
            left += leftover
            if problems:
                caught += 1
                if len(examples) < 3:
                    examples.append("; ".join(problems))
        return caught, examples, statistics.median(saved), left
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    driver = Driver(sys.argv[1])
    random = rng()
    report = Report("kill-during-save")

    bad, examples, median, left = harness(driver, "real", random)
    report.check(bad == 0, f"the game's save: {KILLS} kills, {bad} bad files", *examples)
    report.check(left > 0 or KILLS < 100,
                 f"the game's save: {left} kills left a temporary file, every one removed by "
                 f"the next start (saves per run: median {median:g})",
                 "no kill landed between the temporary's creation and its rename, so the "
                 "removal at start was not exercised")

    caught = {}
    for saver in ("delete-create", "truncate"):
        caught[saver], examples, _, _ = harness(driver, saver, random)
        report.check(caught[saver] > 0, f"negative control {saver}: caught by "
                     f"{caught[saver]}/{KILLS} kills", *examples[:1])
    print(f"kill-during-save: {KILLS} kills, {bad} bad files, {left} stale temporaries all "
          f"removed at the next start; negative controls caught: delete-then-create "
          f"{caught['delete-create']}/{KILLS}, truncate {caught['truncate']}/{KILLS}")
    report.finish()


if __name__ == "__main__":
    main()
