#!/usr/bin/env python3
"""Real faults: the balance file on a full tmpfs (no block, or no inode, left), on a file system
remounted read-only (before the start, and during play), and in a read-only directory or a
read-only file of a player who is not root. The driver's save or append must fail there with a
clear message and keep the old file; the real game, run in tmux with one of these places as its
current directory, must keep the old balance, say what failed on stderr, end with a non-zero
status and give the terminal back. Where no save could be made at all it says so at the start,
before the terminal is taken, rather than after a session played for nothing. Needs root (to mount and to become `nobody`).

Usage: real_faults.py path/to/balance_driver path/to/dealerduel"""
import errno
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

from common import FILE, MARKERS, Driver, Panes, Report, clean, describe, read, temporaries, \
    write

SKIP = 77
OLD = 250
NOBODY = pwd.getpwnam("nobody")
AS_NOBODY = ["setpriv", f"--reuid={NOBODY.pw_uid}", f"--regid={NOBODY.pw_gid}", "--clear-groups"]
ROFS = os.strerror(errno.EROFS)
NOSPACE = os.strerror(errno.ENOSPC)
DENIED = os.strerror(errno.EACCES)


def sh(*args):
    return subprocess.run(args, capture_output=True, text=True)


class Place:
    """One broken place: how it is made, what the driver and the game must say there."""

    def __init__(self, name, make, driver_checks, game, game_message, before_exit=None):
        self.name = name
        self.make = make  # (directory) -> None, or a reason to skip
        self.driver_checks = driver_checks  # [(args, as nobody, expected stderr with {path})]
        self.game = game  # "save": fails at the exit; "start": fails at the start
        self.game_message = game_message
        self.before_exit = before_exit  # (directory) -> None: what happens during play
        self.directory = None
        self.skipped = None
        self.before = None  # the file as the game found it


def mount_tmpfs(directory, options):
    os.makedirs(directory, exist_ok=True)
    done = sh("mount", "-t", "tmpfs", "-o", f"{options},mode=0755", "tmpfs", directory)
    return None if done.returncode == 0 else f"mount failed: {done.stderr.strip()}"


def fill(directory, one_more):
    """Uses up the file system with `one_more` until it says ENOSPC."""
    for n in range(1_000_000):
        try:
            one_more(os.path.join(directory, f"filler-{n}"))
        except OSError as e:
            if e.errno == errno.ENOSPC:
                return
            raise
    raise RuntimeError(f"{directory} never filled up")


def blocks(path):
    with open(path, "wb", buffering=0) as f:
        while True:
            f.write(b"\0" * 4096)


def inode(path):
    open(path, "wb").close()


def saved_file(directory):
    write(os.path.join(directory, FILE), clean(OLD))


def make_full_blocks(d):
    reason = mount_tmpfs(d, "size=128k")
    if reason:
        return reason
    saved_file(d)
    fill(d, blocks)
    return None


def make_full_inodes(d):
    reason = mount_tmpfs(d, "size=1m,nr_inodes=16")
    if reason:
        return reason
    saved_file(d)
    fill(d, inode)
    return None


def make_read_only(d):
    reason = mount_tmpfs(d, "size=1m")
    if reason:
        return reason
    saved_file(d)
    done = sh("mount", "-o", "remount,ro", d)
    return None if done.returncode == 0 else f"remount failed: {done.stderr.strip()}"


def make_writable_mount(d):
    reason = mount_tmpfs(d, "size=1m")
    if reason:
        return reason
    saved_file(d)
    return None


def remount_read_only(d):
    # A remount waits for no writer: the game holds no file open at the prompt.
    for _ in range(50):
        if sh("mount", "-o", "remount,ro", d).returncode == 0:
            return
        time.sleep(0.1)
    raise RuntimeError(f"could not remount {d} read-only")


def owned_by_nobody(d, dir_mode, file_mode):
    os.makedirs(d)
    if file_mode is not None:
        saved_file(d)
        os.chown(os.path.join(d, FILE), NOBODY.pw_uid, NOBODY.pw_gid)
        os.chmod(os.path.join(d, FILE), file_mode)
    os.chown(d, NOBODY.pw_uid, NOBODY.pw_gid)
    os.chmod(d, dir_mode)
    return None


def save_error(step, reason):
    return f"dealerduel: cannot save {{path}}: {step}: {reason}"


def append_error(reason):
    return f"dealerduel: cannot append to {{path}}: {reason}"


def folder_error(reason):
    # The start's refusal, before the terminal is taken, of a folder no save could be made in.
    return (f"dealerduel: cannot keep the balance in {{folder}}: {reason}; run it from a folder "
            "you may write, or give --balance FILE")


PLACES = [
    Place("tmpfs with no block left", make_full_blocks,
          [(("save", "{path}", 999), False, save_error("write", NOSPACE))],
          "save", save_error("write", NOSPACE)),
    Place("tmpfs with no inode left", make_full_inodes,
          [(("save", "{path}", 999), False, save_error("create", NOSPACE))],
          "save", save_error("create", NOSPACE)),
    Place("tmpfs remounted read-only before the start", make_read_only,
          [(("append", "{path}"), False, append_error(ROFS)),
           (("save", "{path}", 999), False, save_error("create", ROFS))],
          "start", folder_error(ROFS)),
    Place("tmpfs remounted read-only during play", make_writable_mount, [],
          "save", save_error("create", ROFS), before_exit=remount_read_only),
    Place("read-only directory, the file writable, as nobody",
          lambda d: owned_by_nobody(d, 0o555, 0o644),
          [(("save", "{path}", 999), True, save_error("create", DENIED))],
          "start", folder_error(DENIED)),
    Place("read-only directory, no file yet, as nobody",
          lambda d: owned_by_nobody(d, 0o555, None),
          [(("append", "{path}"), True, append_error(DENIED))],
          "start", folder_error(DENIED)),
    Place("read-only file in a writable directory, as nobody",
          lambda d: owned_by_nobody(d, 0o755, 0o444),
          [(("append", "{path}"), True, append_error(DENIED))],
          "start", append_error(DENIED)),
]


def as_nobody(place):
    return place.name.endswith("as nobody")


def check_driver(report, driver, place):
    path = os.path.join(place.directory, FILE)
    for args, nobody, expected in place.driver_checks:
        before = read(path)
        run = driver.run(*[a.format(path=path) if isinstance(a, str) else a for a in args],
                         prefix=AS_NOBODY if nobody else ())
        want = expected.format(path=path)
        after = read(path)
        report.check(run.returncode == 1 and run.stderr == want + "\n" and after == before and
                     not temporaries(place.directory),
                     f"{place.name}: the driver's {args[0]} says '{run.stderr.strip()}' and "
                     f"keeps the file",
                     f"wanted status 1 and '{want}'", f"status {run.returncode}",
                     f"file before {describe(before)}", f"file after {describe(after)}",
                     f"temporaries {temporaries(place.directory)}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    report = Report("real-faults")
    if os.geteuid() != 0:
        print("SKIP: real faults need root (to mount tmpfs and to run as nobody)")
        sys.exit(SKIP)
    work = tempfile.mkdtemp(prefix="dealerduel-faults-")
    os.chmod(work, 0o755)  # nobody must reach the places and the programs
    programs = os.path.join(work, "bin")
    os.mkdir(programs)
    for p in sys.argv[1:]:
        shutil.copy2(p, programs)
    driver = Driver(os.path.join(programs, os.path.basename(sys.argv[1])))
    game = os.path.join(programs, os.path.basename(sys.argv[2]))
    panes = Panes(work)
    os.chmod(os.path.join(work, "tmux.conf"), 0o644)
    mounted = []
    summary = []
    try:
        for n, place in enumerate(PLACES):
            place.directory = os.path.join(work, f"place{n}")
            place.skipped = place.make(place.directory)
            if os.path.ismount(place.directory):
                mounted.append(place.directory)
            if place.skipped:
                print(f"SKIP: {place.name}: {place.skipped}")
                continue
            check_driver(report, driver, place)

        # The game runs in every place at once; each run takes the intro and welcome pause.
        runnable = [p for p in PLACES if not p.skipped]
        for n, place in enumerate(runnable):
            place.before = read(os.path.join(place.directory, FILE))
            command = ([*AS_NOBODY, game] if as_nobody(place) else [game])
            panes.start(f"game{n}", place.directory, command)
        for n, place in enumerate(runnable):
            pane = f"game{n}"
            problems = []
            if place.game == "save":
                if not panes.wait_for(pane, "WAGER \u00a3"):
                    problems.append("the game never reached the wager prompt")
                elif "YOU'RE AHEAD" not in panes.screen(pane):
                    problems.append(f"the old balance {OLD} is not shown")
                if place.before_exit:
                    place.before_exit(place.directory)
                if not panes.press_until_ended(pane, "Escape"):
                    problems.append("ESC at the wager prompt did not end the run")
                want_file = place.before + MARKERS
            else:
                if not panes.wait_for(pane, "EXIT-STATUS=", 60):
                    problems.append("the game did not end by itself")
                want_file = place.before
            status = panes.status(pane)
            message = panes.stderr(pane)
            want = place.game_message.format(path=FILE, folder=place.directory)
            if status in (None, 0):
                problems.append(f"exit status {status}, wanted non-zero")
            if message != want + "\n":
                problems.append(f"stderr {message!r}, wanted '{want}'")
            after = read(os.path.join(place.directory, FILE))
            if after != want_file:
                problems.append(f"the file is {describe(after)}, wanted {describe(want_file)}")
            elif after is not None:
                load = driver.run("read", os.path.join(place.directory, FILE))
                if load.stdout != f" {OLD} \n":
                    problems.append(f"the file reads as {load.stdout!r}, not the old balance")
            if temporaries(place.directory):
                problems.append(f"temporaries left: {temporaries(place.directory)}")
            problems += panes.terminal_problems(pane)
            report.check(not problems, f"{place.name}: the game says '{message.strip()}', "
                         f"status {status}, the old balance kept, the terminal given back",
                         *problems, "the pane:", panes.screen(pane))
            summary.append(f"  {place.name}: {'ok' if not problems else 'FAILED'} "
                           f"(fails at the {place.game}; status {status})")
    finally:
        panes.close()
        for d in reversed(mounted):
            for _ in range(50):
                if sh("umount", d).returncode == 0:
                    break
                time.sleep(0.1)
            else:
                sh("umount", "-l", d)
        shutil.rmtree(work, ignore_errors=True)
    ran = sum(1 for p in PLACES if not p.skipped)
    print("\n".join(summary))
    print(f"real-faults: {ran}/{len(PLACES)} places run "
          f"({len(PLACES) - ran} skipped), {report.failures} failed")
    if ran == 0:
        print("SKIP: no place could be made")
        sys.exit(SKIP)
    report.finish()


if __name__ == "__main__":
    main()
