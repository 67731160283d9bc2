#!/usr/bin/env python3
"""Two copies of the game in one folder: one balance file, one game. The first to start holds the
folder's lock for its whole run; a second start is refused with "VELMOR.DAT is in use by another
dealerduel in this folder", a non-zero status and the folder as it was, and the first plays on
untouched. A start under the lock removes every temporary of a save, even one named after a
live process. Then 200 rounds played by two processes in one folder, a round of each in turn:
the second is refused and the first's file holds the sum of its own rounds. The same check run
on the driver without the lock (DEALERDUEL_DRIVER_NO_LOCK=1) must fail: it is the control that
shows the check can see two copies overwriting each other. Last the real game, twice in one
folder in tmux, and twice on a balance kept in another folder (--balance, DEALERDUEL_BALANCE)
under two names.

Usage: two_copies.py path/to/balance_driver path/to/dealerduel"""
import os
import shutil
import subprocess
import sys
import tempfile

from common import FILE, MARKERS, SCALE, TEMP_PREFIX, Driver, Panes, Report, clean, describe, \
    read, rng, temporaries, write

ROUNDS = 200 * SCALE
OLD = 250
LOCK = "." + FILE + ".lock"
NO_LOCK = {**os.environ, "DEALERDUEL_DRIVER_NO_LOCK": "1"}


def refusal(path):
    return f"dealerduel: {path} is in use by another dealerduel\n"


def listing(directory):
    return sorted(os.listdir(directory))


def held_start(driver, path, env=None):
    """A start that holds the lock until killed, once it has read the balance."""
    run = subprocess.Popen([driver.path, "start", path, "hold"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=env)
    said = run.stdout.readline()
    return run, said


def stop(run):
    run.kill()
    run.communicate()


def second_refused(report, driver, work):
    directory = os.path.join(work, "refused")
    os.mkdir(directory)
    path = os.path.join(directory, FILE)
    write(path, clean(OLD))
    first, said = held_start(driver, path)
    problems = [] if said == f" {OLD} \n".encode() else [f"the first start said {said!r}"]
    before, names = read(path), listing(directory)
    second = driver.run("start", path)
    if second.returncode == 0:
        problems.append("the second start was not refused")
    if second.stderr != refusal(path):
        problems.append(f"the second start said {second.stderr!r}")
    if second.stdout:
        problems.append(f"the second start read a balance: {second.stdout!r}")
    if read(path) != before:
        problems.append(f"the file became {describe(read(path))}")
    if listing(directory) != names:
        problems.append(f"the folder became {listing(directory)}, was {names}")
    if first.poll() is not None:
        problems.append("the first start did not outlive the second")
    stop(first)
    report.check(not problems, "a second start in the folder is refused with the message and "
                 "touches nothing; the first runs on", *problems)

    # The lock goes with the process that held it, however it died: a SIGKILL left the lock
    # file, and the next start takes it.
    after = driver.run("start", path)
    report.check(after.returncode == 0 and after.stdout == f" {OLD} \n",
                 "after the first copy was killed a new start loads the balance",
                 f"status {after.returncode}, said {after.stdout!r} {after.stderr!r}")


def live_temporaries(report, driver, work):
    directory = os.path.join(work, "temporaries")
    os.mkdir(directory)
    path = os.path.join(directory, FILE)
    write(path, clean(OLD))
    names = [f"{TEMP_PREFIX}1-0", f"{TEMP_PREFIX}{os.getpid()}-0"]
    for name in names:
        write(os.path.join(directory, name), b"half a save")
    run = driver.run("start", path)
    left = temporaries(directory)
    report.check(run.returncode == 0 and not left,
                 "a start under the lock removes temporaries named after live processes (pid 1, "
                 "this one)", f"left {left}, status {run.returncode} {run.stderr!r}")
    # Without the lock nothing tells those from saves in progress: they stay.
    for name in names:
        write(os.path.join(directory, name), b"half a save")
    run = subprocess.run([driver.path, "start", path], capture_output=True, env=NO_LOCK)
    report.check(temporaries(directory) == sorted(names),
                 "control: the start without the lock keeps them",
                 f"left {temporaries(directory)}")


def interleaved(driver, directory, random, env):
    """Two plays in one folder, a round of each in turn; the problems the check finds."""
    os.mkdir(directory)
    path = os.path.join(directory, FILE)
    write(path, clean(OLD))
    first = subprocess.Popen([driver.path, "play", path], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    problems = []
    if first.stdout.readline() != f" {OLD} \n".encode():
        problems.append("the first play did not load the balance")
    second = subprocess.Popen([driver.path, "play", path], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    won = OLD
    second_open = True
    for _ in range(ROUNDS):
        delta = random.randrange(-50, 101)
        won += delta
        first.stdin.write(f"{delta}\n".encode())
        first.stdin.flush()
        if first.stdout.readline() != f"{' ' if won >= 0 else '-'}{abs(won)} \n".encode():
            problems.append(f"the first play's balance is not its rounds' {won}")
            break
        if second_open:
            try:
                second.stdin.write(f"{random.randrange(1, 101)}\n".encode())
                second.stdin.flush()
            except BrokenPipeError:
                second_open = False  # refused: it reads no rounds
    first.stdin.close()
    first_out = first.stdout.read()
    first.wait()
    try:
        second.stdin.close()
    except BrokenPipeError:
        pass
    second.stdin = None  # closed, whatever the close said
    second_out, second_err = second.communicate()
    if first.returncode != 0 or first_out != b"saved\n":
        problems.append(f"the first play ended {first.returncode}: {first_out!r} "
                        f"{first.stderr.read()!r}")
    first.stderr.close()
    if second.returncode == 0:
        problems.append(f"the second play was not refused: {second_out[-40:]!r}")
    elif second_err.decode() != refusal(path):
        problems.append(f"the second play said {second_err!r}")
    if read(path) != clean(won):
        problems.append(f"the file is {describe(read(path))}, the first play's rounds give {won}")
    return problems


def two_plays(report, driver, work, random):
    problems = interleaved(driver, os.path.join(work, "plays"), random, None)
    report.check(not problems, f"{ROUNDS} rounds of two plays in one folder, in turn: the second "
                 "refused, the file holds the first's balance", *problems)
    control = interleaved(driver, os.path.join(work, "plays-control"), random, NO_LOCK)
    report.check(bool(control), "control: without the lock the same check finds the second copy",
                 "two plays without the lock passed the check")
    for problem in control:
        print("    the control was caught: " + problem)


def two_games(report, panes, game, work):
    directory = os.path.join(work, "game")
    os.mkdir(directory)
    path = os.path.join(directory, FILE)
    write(path, clean(OLD))
    panes.start("first", directory, [game])
    if not report.check(panes.wait_for("first", "WAGER \u00a3"),
                        "game: the first copy reaches the wager prompt", panes.screen("first")):
        return
    before, names = read(path), listing(directory)
    panes.start("second", directory, [game])
    ended = panes.wait_for("second", "EXIT-STATUS=")
    problems = [] if ended else ["the second copy did not end by itself"]
    if ended:
        if panes.status("second") == 0:
            problems.append("the second copy ended with status 0")
        problems += panes.terminal_problems("second")
        if panes.stderr("second") != refusal(FILE):
            problems.append(f"it said {panes.stderr('second')!r}")
    if read(path) != before:
        problems.append(f"the file became {describe(read(path))}")
    if listing(directory) != names:
        problems.append(f"the folder became {listing(directory)}, was {names}")
    report.check(not problems, "game: a second copy in the folder is refused with the message, "
                 "the terminal given back, the file and folder untouched", *problems,
                 "the pane:", panes.screen("second"))

    problems = []
    if "WAGER \u00a3" not in panes.screen("first"):
        problems.append("the first copy left its wager prompt")
    if not panes.press_until_ended("first", "Escape"):
        problems.append("ESC did not end the first copy")
    elif panes.status("first") != 0:
        problems.append(f"the first copy ended with status {panes.status('first')}")
    if read(path) != clean(OLD):
        problems.append(f"the file is {describe(read(path))}, wanted the saved {OLD}")
    if listing(directory) != [FILE]:
        problems.append(f"the folder holds {listing(directory)}")
    report.check(not problems, "game: the first copy plays on and its ESC saves; nothing else "
                 "is left in the folder", *problems, "the pane:", panes.screen("first"))


def two_games_balance_elsewhere(report, panes, game, work):
    """The balance kept in another folder under another name, reached by two names: --balance
    with a relative path from one folder, and DEALERDUEL_BALANCE naming a link to it in another.
    One game of the file, as for VELMOR.DAT; nothing is made in the folders the games run in."""
    kept = os.path.join(work, "kept")
    here, there = os.path.join(work, "here"), os.path.join(work, "there")
    for directory in (kept, here, there):
        os.mkdir(directory)
    path = os.path.join(kept, "my balance")
    write(path, clean(OLD))
    link = os.path.join(there, "link to it")
    os.symlink("../kept/my balance", link)
    panes.start("elsewhere1", here, [game, "--balance", "../kept/my balance"])
    if not report.check(panes.wait_for("elsewhere1", "YOU'RE AHEAD"),
                        "--balance: the first copy shows the balance kept elsewhere",
                        panes.screen("elsewhere1")):
        return
    before = read(path)
    panes.start("elsewhere2", there, ["env", f"DEALERDUEL_BALANCE={link}", game])
    ended = panes.wait_for("elsewhere2", "EXIT-STATUS=")
    problems = [] if ended else ["the second copy did not end by itself"]
    if ended:
        if panes.status("elsewhere2") == 0:
            problems.append("the second copy ended with status 0")
        problems += panes.terminal_problems("elsewhere2")
        if panes.stderr("elsewhere2") != refusal(link):
            problems.append(f"it said {panes.stderr('elsewhere2')!r}")
    if read(path) != before:
        problems.append(f"the file became {describe(read(path))}")
    report.check(not problems, "--balance and DEALERDUEL_BALANCE: a second copy through a link "
                 "to the same file is refused, naming the file as it was given", *problems,
                 "the pane:", panes.screen("elsewhere2"))

    problems = []
    if not panes.press_until_ended("elsewhere1", "Escape"):
        problems.append("ESC did not end the first copy")
    elif panes.status("elsewhere1") != 0:
        problems.append(f"the first copy ended with status {panes.status('elsewhere1')}")
    if read(path) != clean(OLD):
        problems.append(f"the file is {describe(read(path))}, wanted the saved {OLD}")
    listings = {d: listing(d) for d in (kept, here, there)}
    wanted = {kept: ["my balance"], here: [], there: ["link to it"]}
    if listings != wanted:
        problems.append(f"the folders hold {listings}, wanted {wanted}")
    report.check(not problems, "--balance: the first copy's ESC saves the file kept elsewhere; "
                 "nothing is made in the folders the games ran in", *problems, "the pane:",
                 panes.screen("elsewhere1"))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    driver = Driver(sys.argv[1])
    game = os.path.realpath(sys.argv[2])
    report = Report("two_copies")
    random = rng()
    work = tempfile.mkdtemp(prefix="dealerduel-two-")
    panes = Panes(work)
    try:
        second_refused(report, driver, work)
        live_temporaries(report, driver, work)
        two_plays(report, driver, work, random)
        if shutil.which("tmux"):
            two_games(report, panes, game, work)
            two_games_balance_elsewhere(report, panes, game, work)
        else:
            report.fail("tmux is not installed")
    finally:
        panes.close()
        shutil.rmtree(work, ignore_errors=True)
    report.finish()


if __name__ == "__main__":
    main()
