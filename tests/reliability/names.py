#!/usr/bin/env python3
"""One balance file under several names: a1/VELMOR.DAT itself, a2/VELMOR.DAT a symbolic link to
it, a3/VELMOR.DAT a hard link to it (and, as root, a4 a bind mount of a1), and two FUSE mounts
of one folder (bindfs; skipped where it cannot mount). A game started under any of them keeps
every other name out, as a second game in one folder is kept out: each of the copies used to
play, and the last to quit overwrote the others.

Then a save killed during its rewrite in place (a file with two names is rewritten where it is)
followed by a save under the other name: the start in the first folder found its temporary and
finished the old rewrite, bringing back the killed run's balance over the newer save. The driver
is killed at a random moment of a save loop, many times; the real game is killed at the step of
its rewrite that cuts the file to length (strace's fault injection), the exact point of a tear.

Usage: names.py path/to/balance_driver path/to/dealerduel"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from common import FILE, SCALE, Driver, Panes, Report, clean, clean_value, describe, read, rng, \
    temporaries, write

KILLS = 40 * SCALE
LONGEST_DELAY = 0.006
OLD = 150


def refusal(path):
    return f"dealerduel: {path} is in use by another dealerduel\n"


def layout(work, bind):
    """The folders and the names of one file; [(folder, path)], the file's own first."""
    names = []
    for folder in ("a1", "a2", "a3", "a4"):
        os.makedirs(os.path.join(work, folder))
    file = os.path.join(work, "a1", FILE)
    write(file, clean(OLD))
    names.append((os.path.join(work, "a1"), file))
    os.symlink(os.path.join("..", "a1", FILE), os.path.join(work, "a2", FILE))
    names.append((os.path.join(work, "a2"), os.path.join(work, "a2", FILE)))
    os.link(file, os.path.join(work, "a3", FILE))
    names.append((os.path.join(work, "a3"), os.path.join(work, "a3", FILE)))
    if bind and subprocess.run(["mount", "--bind", os.path.join(work, "a1"),
                                os.path.join(work, "a4")], capture_output=True).returncode == 0:
        names.append((os.path.join(work, "a4"), os.path.join(work, "a4", FILE)))
    return names


def unmount(work):
    subprocess.run(["umount", "-l", os.path.join(work, "a4")], capture_output=True)


def driver_names(report, driver, work):
    names = layout(os.path.join(work, "drv"), os.geteuid() == 0)
    problems = []
    for _, held in names:
        first = subprocess.Popen([driver.path, "start", held, "hold"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        first.stdout.readline()
        for _, other in names:
            before = read(names[0][1])
            run = driver.run("start", other)
            if run.returncode == 0 or run.stderr != refusal(other):
                problems.append(f"held as {held}, a start as {other}: status {run.returncode}, "
                                f"said {run.stderr!r}")
            if read(names[0][1]) != before:
                problems.append(f"the refused start as {other} changed the file")
        first.kill()
        first.communicate()
    unmount(os.path.join(work, "drv"))
    report.check(not problems, f"driver: a start under each of {len(names)} names of one file "
                 "keeps every other name out, touching nothing", *problems)


def kill_then_save_elsewhere(report, driver, work, random):
    """The first name's save loop killed at random; the other name's start and save; then the
    first name's start. Returns how many kills tore the file and how many balances were lost."""
    base = os.path.join(work, "kills")
    lost, torn_seen, problems = 0, 0, []
    for attempt in range(KILLS):
        d = os.path.join(base, str(attempt))
        os.makedirs(os.path.join(d, "a1"))
        os.makedirs(os.path.join(d, "a3"))
        first, other = os.path.join(d, "a1", FILE), os.path.join(d, "a3", FILE)
        write(first, clean(OLD))
        os.link(first, other)
        loop = subprocess.Popen([driver.path, "save-loop", first, "1000"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        loop.stdout.readline()  # at least one save done: the loop is in its saves
        time.sleep(random.uniform(0, LONGEST_DELAY))
        loop.send_signal(signal.SIGKILL)
        loop.communicate()
        left = temporaries(os.path.join(d, "a1"))
        data = read(first)
        if left and clean_value(data) is None:
            torn_seen += 1
        # The other name: a game's start and a round lost, then its save.
        play = subprocess.run([driver.path, "play", other], input=b"-100\n", capture_output=True)
        lines = play.stdout.decode().split()
        if play.returncode != 0 or len(lines) != 3:
            problems.append(f"kill {attempt}: the other name's play said {play.stdout!r} "
                            f"{play.stderr!r}")
            continue
        saved = int(float(lines[1]))
        after = driver.run("start", first)
        got = after.stdout.strip()
        if after.returncode != 0 or got != str(saved) or read(other)[:len(clean(saved))] != \
                clean(saved):
            lost += 1
            if len(problems) < 5:
                problems.append(f"kill {attempt}: the other name saved {saved}, the first name's "
                                f"start read {got!r} ({after.stderr.strip()}), the file "
                                f"{describe(read(first))}")
    shutil.rmtree(base, ignore_errors=True)
    report.check(not problems and lost == 0,
                 f"driver: {KILLS} saves killed under one name, each followed by a save under the "
                 f"other: {lost} balances lost ({torn_seen} kills left a temporary and a file "
                 "that is no clean save)", *problems)


def game_names(report, panes, game, work):
    names = layout(os.path.join(work, "game"), False)
    (first_dir, file), others = names[0], names[1:]
    panes.start("n-first", first_dir, [game])
    if not report.check(panes.wait_for("n-first", "WAGER \u00a3"),
                        "game: the first copy reaches the wager prompt", panes.screen("n-first")):
        return
    before = read(file)
    problems = []
    for index, (folder, _) in enumerate(others):
        name = f"n-other{index}"
        panes.start(name, folder, [game])
        if not panes.wait_for(name, "EXIT-STATUS=", 20):
            problems.append(f"the copy in {os.path.basename(folder)} did not end by itself")
            continue
        if panes.status(name) == 0:
            problems.append(f"the copy in {os.path.basename(folder)} ended with status 0")
        if panes.stderr(name) != refusal(FILE):
            problems.append(f"the copy in {os.path.basename(folder)} said "
                            f"{panes.stderr(name)!r}")
        problems += panes.terminal_problems(name)
    if read(file) != before:
        problems.append(f"the file became {describe(read(file))}")
    if not panes.press_until_ended("n-first", "Escape") or panes.status("n-first") != 0:
        problems.append("the first copy did not end on ESC with status 0")
    if read(file) != clean(OLD):
        problems.append(f"after the first copy's ESC the file is {describe(read(file))}")
    report.check(not problems, "game: copies started under a symbolic link and a hard link in "
                 "other folders are refused while the first plays; its ESC saves", *problems)


def game_kill_then_save(report, panes, game, driver, work):
    """The real game's save of a hard-linked file killed where its rewrite cuts the file to
    length; the other name played and saved; the real game started in the first folder again."""
    if not shutil.which("strace"):
        report.fail("strace is not installed")
        return
    d = os.path.join(work, "game-kill")
    os.makedirs(os.path.join(d, "a1"))
    os.makedirs(os.path.join(d, "a3"))
    first, other = os.path.join(d, "a1", FILE), os.path.join(d, "a3", FILE)
    write(first, clean(270))
    os.link(first, other)
    # Killed at the rewrite's ftruncate: the new text is over the old, the file not yet cut.
    panes.start("k-first", os.path.dirname(first),
                ["strace", "-f", "-o", "/dev/null", "-e", "trace=ftruncate",
                 "-e", "inject=ftruncate:signal=KILL", game])
    problems = []
    if not panes.wait_for("k-first", "WAGER \u00a3"):
        report.fail("game: the first copy reaches the wager prompt", panes.screen("k-first"))
        return
    panes.press_until_ended("k-first", "Escape")
    if not temporaries(os.path.dirname(first)):
        problems.append("the kill left no temporary: it did not come during the rewrite")
    play = subprocess.run([driver.path, "play", other], input=b"-120\n", capture_output=True)
    if play.returncode != 0:
        problems.append(f"the other name's play failed: {play.stderr!r}")
    panes.start("k-again", os.path.dirname(first), [game])
    if not panes.wait_for("k-again", "WAGER \u00a3"):
        problems.append("the start in the first folder did not reach the wager prompt")
    elif not re.search("YOU'RE AHEAD \u00a3[*]*150\u2502", panes.screen("k-again")):
        problems.append("the start in the first folder does not show the other name's 150: " +
                        panes.screen("k-again"))
    panes.press_until_ended("k-again", "Escape")
    if read(first) != clean(150):
        problems.append(f"the file is {describe(read(first))}, the other name saved 150")
    report.check(not problems, "game: a save killed during its rewrite, then a save of 150 under "
                 "the other name: the next start in the first folder keeps 150", *problems)


def fuse_mounts(report, panes, driver, game, work):
    """Two FUSE mounts of one folder (bindfs, which passes on no lock by default): the kernel's
    lock through one is not seen through the other. Returns False where they cannot be made."""
    d = os.path.join(work, "fuse")
    src, m1, m2 = (os.path.join(d, n) for n in ("src", "m1", "m2"))
    for folder in (src, m1, m2):
        os.makedirs(folder)
    write(os.path.join(src, FILE), clean(OLD))
    if not shutil.which("bindfs") or any(
            subprocess.run(["bindfs", src, m], capture_output=True).returncode != 0
            for m in (m1, m2)):
        for m in (m1, m2):
            subprocess.run(["umount", "-l", m], capture_output=True)
        print("SKIP: two FUSE mounts of one folder: bindfs or /dev/fuse is not there")
        return False
    try:
        problems = []
        first = subprocess.Popen([driver.path, "start", os.path.join(m1, FILE), "hold"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first.stdout.readline()
        for name in (os.path.join(m2, FILE), os.path.join(src, FILE)):
            run = driver.run("start", name)
            if run.returncode == 0 or run.stderr != refusal(name):
                problems.append(f"a start as {name}: status {run.returncode}, {run.stderr!r}")
        first.kill()
        first.communicate()
        # Killed: its claim is left, and the next start takes it over.
        after = driver.run("start", os.path.join(m2, FILE))
        if after.returncode != 0:
            problems.append(f"after the first was killed: status {after.returncode}, "
                            f"{after.stderr!r}")
        report.check(not problems, "driver: a start through one FUSE mount keeps out the other "
                     "mount and the folder itself; once it is killed the next start plays",
                     *problems)

        write(os.path.join(src, FILE), clean(OLD))
        panes.start("f-first", m1, [game])
        if not report.check(panes.wait_for("f-first", "WAGER \u00a3"),
                            "game: the copy in the first mount reaches the wager prompt",
                            panes.screen("f-first")):
            return True
        panes.start("f-second", m2, [game])
        problems = []
        if not panes.wait_for("f-second", "EXIT-STATUS=", 20):
            problems.append("the copy in the second mount did not end by itself")
        elif panes.status("f-second") == 0 or panes.stderr("f-second") != refusal(FILE):
            problems.append(f"the copy in the second mount: status {panes.status('f-second')}, "
                            f"{panes.stderr('f-second')!r}")
        if not panes.press_until_ended("f-first", "Escape") or panes.status("f-first") != 0:
            problems.append("the first copy did not end on ESC with status 0")
        if read(os.path.join(src, FILE)) != clean(OLD) or os.listdir(src) != [FILE]:
            problems.append(f"the folder holds {os.listdir(src)}, the file "
                            f"{describe(read(os.path.join(src, FILE)))}")
        report.check(not problems, "game: a copy in a second FUSE mount of the folder is refused "
                     "while the first plays; its ESC saves and leaves only the file", *problems)
    finally:
        for m in (m1, m2):
            subprocess.run(["umount", "-l", m], capture_output=True)
    return True


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    driver = Driver(sys.argv[1])
    game = os.path.realpath(sys.argv[2])
    report = Report("names")
    random = rng()
    work = tempfile.mkdtemp(prefix="dealerduel-names-")
    panes = Panes(work)
    try:
        driver_names(report, driver, work)
        kill_then_save_elsewhere(report, driver, work, random)
        if shutil.which("tmux"):
            game_names(report, panes, game, work)
            game_kill_then_save(report, panes, game, driver, work)
            fuse_mounts(report, panes, driver, game, work)
        else:
            report.fail("tmux is not installed")
    finally:
        panes.close()
        unmount(os.path.join(work, "drv"))
        shutil.rmtree(work, ignore_errors=True)
    report.finish()


if __name__ == "__main__":
    main()
