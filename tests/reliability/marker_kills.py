#!/usr/bin/env python3
"""Start-up markers under kills: 1000 starts in a row (the driver's start: stale temporaries
removed, the two marker lines appended, the balance read, then held as if in play), each killed
at a random moment; then 1000 more, each killed once it has read the balance. After every kill
the file is the saved lines followed by one marker pair per start that got as far as its append
(so two lines more for each start killed in play), and it still loads as the saved balance; a
clean save then brings it back to three lines. A piece of a pair is allowed only where Linux
cuts a write that a kill interrupts: at a page boundary, and only before the balance was read. Then the real game, in tmux, a handful
of times: killed at the wager prompt (two more marker lines each time, the same balance shown at
the next start), killed in its welcome pause (before the markers: nothing added), and ended by
ESC (the file clean again). Its start, under the lock, also clears a dead save's temporary
file and one named after a live process.

Usage: marker_kills.py path/to/balance_driver path/to/dealerduel"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from common import FILE, MARKERS, SCALE, TEMP_PREFIX, Driver, Panes, Report, clean, describe, \
    read, rng, temporaries, write

KILLS = 1000 * SCALE
GAME_KILLS = 3
OLD = 250
# The driver takes about a millisecond to reach its append; kills land before, in and after it.
LONGEST_DELAY = 0.003
PAGE = os.sysconf("SC_PAGE_SIZE")


def pairs_after(data, base):
    """How many marker pairs follow `base` in `data`, or None when it is anything else."""
    if data is None or not data.startswith(base):
        return None
    rest = data[len(base):]
    count = len(rest) // len(MARKERS)
    return count if rest == MARKERS * count else None


def kill_starts(driver, path, random, in_play):
    """KILLS starts in a row on the file at `path`, each killed at a random moment, or
    (`in_play`) once it has read the balance. Returns counts of what the kills left (appended,
    loaded, torn, bad) and examples of the bad."""
    counts = {"appended": 0, "loaded": 0, "torn": 0, "bad": 0}
    examples = []
    before = read(path)
    for _ in range(KILLS):
        run = subprocess.Popen([driver.path, "start", path, "hold"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        if in_play:
            said = run.stdout.readline()
        else:
            time.sleep(random.uniform(0, LONGEST_DELAY))
        run.send_signal(signal.SIGKILL)
        out, err = run.communicate()
        if in_play:
            out = said + out
        after = read(path)
        grown = after[len(before):] if after and after.startswith(before) else None
        problems = []
        if run.returncode != -signal.SIGKILL:
            problems.append(f"the start ended by itself ({run.returncode}): {err.decode().strip()}")
        if grown == MARKERS:
            counts["appended"] += 1
        elif grown == b"" and not in_play:
            pass  # killed before its append
        elif grown and MARKERS.startswith(grown) and len(after) % PAGE == 0 and not out:
            # Linux stops a write that a kill interrupts at a page boundary: a piece of the pair
            # is left there, after the lines that hold the balance.
            counts["torn"] += 1
            load = driver.run("read", path)
            if load.stdout != f" {OLD} \n":
                problems.append(f"after a torn append the file reads as {load.stdout!r}")
        else:
            problems.append(f"the start added {describe(grown)} to the file, not the marker pair")
        if out:
            counts["loaded"] += 1
            if out != f" {OLD} \n".encode():
                problems.append(f"the start read {out!r}, not the saved {OLD}")
            if grown != MARKERS:
                problems.append("the balance was read before the markers were appended")
        if problems:
            counts["bad"] += 1
            if len(examples) < 3:
                examples.append("; ".join(problems))
        if grown is None:
            write(path, before)  # go on from a known file
        else:
            before = after
    return counts, examples


def driver_kills(report, driver, random, work):
    directory = os.path.join(work, "driver")
    os.mkdir(directory)
    path = os.path.join(directory, FILE)
    base = clean(OLD)
    write(path, base)
    random_kills, examples = kill_starts(driver, path, random, False)
    report.check(random_kills["bad"] == 0,
                 f"driver: {KILLS} starts killed at random moments, {random_kills['bad']} bad "
                 f"files ({random_kills['appended']} appended the pair, {random_kills['loaded']} "
                 f"had read the balance, {random_kills['torn']} appends torn at a page boundary)",
                 *examples)
    size = len(read(path))
    in_play, examples = kill_starts(driver, path, random, True)
    grew = (len(read(path)) - size) // len(MARKERS)
    report.check(in_play["bad"] == 0 and grew == KILLS and
                 read(path).endswith(MARKERS * KILLS),
                 f"driver: {KILLS} starts in a row killed in play, {in_play['bad']} bad files: "
                 f"two marker lines more for each, {2 * grew} in all", *examples)

    lines = read(path).count(b"\r\n")
    start = driver.run("start", path)
    report.check(start.returncode == 0 and start.stdout == f" {OLD} \n",
                 f"driver: the file of {lines} lines still loads as {OLD}",
                 f"status {start.returncode}, read {start.stdout!r}, {start.stderr.strip()}")
    save = driver.run("save", path, OLD)
    report.check(save.returncode == 0 and read(path) == base,
                 "driver: a clean save brings it back to three lines",
                 f"status {save.returncode}, {save.stderr.strip()}, file {describe(read(path))}")
    return lines, random_kills["torn"]


def welcome_killed(report, panes, directory, base):
    problems = []
    if panes.wait_for("welcome", "WELCOME TO... BLACKJACK!"):
        os.kill(panes.pid("welcome"), signal.SIGKILL)
    else:
        problems.append("no welcome text")
    if not panes.wait_for("welcome", "EXIT-STATUS=137", 10):
        problems.append("the game did not die of the kill")
    if read(os.path.join(directory, FILE)) != base:
        problems.append(f"the file is {describe(read(os.path.join(directory, FILE)))}")
    report.check(not problems, "game: killed in the welcome pause, before the markers: the file "
                 "is as it was", *problems, "the pane:", panes.screen("welcome"))


def game_runs(report, panes, game, work):
    directory = os.path.join(work, "game")
    os.mkdir(directory)
    path = os.path.join(directory, FILE)
    base = clean(OLD)
    write(path, base)

    # A temporary of a save that died, and one named after a process still alive (this one):
    # under the folder's lock no other game can be saving, so both go.
    gone = subprocess.Popen(["true"])
    gone.wait()
    dead = f"{TEMP_PREFIX}{gone.pid}-0"
    alive = f"{TEMP_PREFIX}{os.getpid()}-0"
    for name in (dead, alive):
        write(os.path.join(directory, name), b"half a save")

    # Killed in the welcome pause, beside the first run killed at the prompt: the intro takes
    # seconds, and the two places do not share a file.
    welcome = os.path.join(work, "welcome")
    os.mkdir(welcome)
    write(os.path.join(welcome, FILE), base)
    panes.start("welcome", welcome, [game])
    for n in range(GAME_KILLS):
        pane = f"kill{n}"
        panes.start(pane, directory, [game])
        if n == 0:
            welcome_killed(report, panes, welcome, base)
        problems = []
        if not panes.wait_for(pane, "WAGER \u00a3"):
            problems.append("the game never reached the wager prompt")
        elif "YOU'RE AHEAD" not in panes.screen(pane) or f"{OLD}" not in panes.screen(pane):
            problems.append(f"the saved balance {OLD} is not shown")
        pid = panes.pid(pane)
        if pid:
            os.kill(pid, signal.SIGKILL)
        if not panes.wait_for(pane, "EXIT-STATUS=137", 10):
            problems.append("the game did not die of the kill")
        if pairs_after(read(path), base) != n + 1:
            problems.append(f"the file is {describe(read(path))}, wanted {n + 1} marker pairs")
        if n == 0:
            left = temporaries(directory)
            if left:
                problems.append(f"after the start the temporaries are {left}, wanted none")
        # The check of the terminal must see what a kill leaves: no chance to give it back.
        if not panes.terminal_problems(pane):
            problems.append("the terminal check found nothing wrong after a SIGKILL")
        report.check(not problems, f"game: killed at the wager prompt, run {n + 1}: {n + 1} "
                     f"marker pairs, {OLD} shown" + (", the dead save's temporary removed, "
                                                    "the live one's too" if n == 0 else ""),
                     *problems, "the pane:", panes.screen(pane))
        panes.tm("kill-session", "-t", pane)

    pane = "clean"
    panes.start(pane, directory, [game])
    problems = []
    if not panes.wait_for(pane, "WAGER \u00a3"):
        problems.append("the game never reached the wager prompt")
    elif "YOU'RE AHEAD" not in panes.screen(pane):
        problems.append(f"the saved balance {OLD} is not shown")
    if not panes.press_until_ended(pane, "Escape"):
        problems.append("ESC did not end the run")
    if panes.status(pane) != 0:
        problems.append(f"exit status {panes.status(pane)}; stderr {panes.stderr(pane)!r}")
    if read(path) != base:
        problems.append(f"the file is {describe(read(path))}, not the three lines of {OLD}")
    problems += panes.terminal_problems(pane)
    report.check(not problems, f"game: ESC after {GAME_KILLS} killed runs leaves the three lines "
                 f"of {OLD}, status 0, the terminal given back", *problems, "the pane:",
                 panes.screen(pane))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    driver = Driver(sys.argv[1])
    game = os.path.realpath(sys.argv[2])
    random = rng()
    report = Report("marker-kills")
    work = tempfile.mkdtemp(prefix="dealerduel-markers-")
    panes = Panes(work)
    try:
        lines, torn = driver_kills(report, driver, random, work)
        if shutil.which("tmux") is None:
            report.fail("tmux is not installed")
        else:
            game_runs(report, panes, game, work)
    finally:
        panes.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"marker-kills: {2 * KILLS} killed starts (half at random moments, half in play), "
          f"{torn} appends torn at a page boundary, the file grew to {lines} lines and still "
          f"loaded; the game killed {GAME_KILLS} times at the "
          f"prompt and once in the welcome pause; {report.failures} failed")
    report.finish()


if __name__ == "__main__":
    main()
