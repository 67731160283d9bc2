#!/usr/bin/env python3
"""Who owns the balance file after a save by someone else. Players who share a folder through a
group: a save by another member of the file's group, who may write the file, rewrites it in
place, so that it keeps its owner and the owner can still start a game in it (the markers
appended) and save; a save by root keeps the owner and the group; a save
in a folder whose group is passed on to new files (set-group-ID) keeps the file's own group.
Each save is the driver's, run as the user of the case (ids no account needs to exist for).
Then the real game, run by root in tmux in a sticky folder everyone may write to, where another
user planted VELMOR.DAT as a link to a file of root's: it refuses to start with a message, the
terminal given back, the link and its target as they were.

Needs root, to be those users; without it, it says SKIP and exits 77.

Usage: ownership.py path/to/balance_driver path/to/dealerduel"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

from common import FILE, MARKERS, Driver, Panes, Report, clean, describe, read, write

OWNER, OTHER = 23101, 23102  # two players, each with a group of their own number
SHARED, FOLDER_GROUP = 23100, 23103  # the group they share; the folder's group


def as_user(uid, groups):
    """Runs the child as `uid`, with the first of `groups` as its group and all as its groups."""
    def become():
        os.setgroups(groups)
        os.setgid(groups[0])
        os.setuid(uid)
    return become


def run_as(driver, uid, groups, *args):
    return subprocess.run([driver.path, *map(str, args)], capture_output=True, text=True,
                          timeout=60, preexec_fn=None if uid == 0 else as_user(uid, groups))


# name, the folder (group, mode; 2000 passes the folder's group on to new files), the file (owner, group, mode), the saver (uid, groups), and
# the file's owner and group wanted after the save.
CASES = [
    # The member may write the file: it is rewritten in place and stays the owner's.
    ("another member of the group saves", (SHARED, 0o770), (OWNER, SHARED, 0o660),
     (OTHER, [OTHER, SHARED]), (OWNER, SHARED)),
    ("root saves", (SHARED, 0o770), (OWNER, SHARED, 0o640), (0, [0]), (OWNER, SHARED)),
    ("the owner saves in a folder that passes on another group", (FOLDER_GROUP, 0o2777),
     (OWNER, SHARED, 0o660), (OWNER, [OWNER, SHARED, FOLDER_GROUP]), (OWNER, SHARED)),
]


def check_case(report, driver, work, case):
    name, (folder_group, folder_mode), (uid, gid, mode), (saver, groups), wanted = case
    directory = os.path.join(work, name.replace(" ", "-"))
    os.mkdir(directory)
    os.chown(directory, 0, folder_group)
    os.chmod(directory, folder_mode)
    path = os.path.join(directory, FILE)
    write(path, clean(250))
    os.chown(path, uid, gid)
    os.chmod(path, mode)

    problems = []
    save = run_as(driver, saver, groups, "save", path, 300)
    if save.returncode != 0:
        problems.append(f"the save failed ({save.returncode}): {save.stderr.strip()}")
    st = os.stat(path)
    if (st.st_uid, st.st_gid) != wanted:
        problems.append(f"the file is {st.st_uid}:{st.st_gid}, wanted {wanted[0]}:{wanted[1]}")
    if stat.S_IMODE(st.st_mode) != mode:
        problems.append(f"its mode is {stat.S_IMODE(st.st_mode):o}, wanted {mode:o}")
    if read(path) != clean(300):
        problems.append(f"it holds {describe(read(path))}")

    # The owner's next game: the start appends its markers, and its exit saves.
    start = run_as(driver, OWNER, [OWNER, SHARED], "start", path)
    if start.returncode != 0 or start.stdout != " 300 \n":
        problems.append(f"the owner's start failed ({start.returncode}): "
                        f"{start.stdout.strip()} {start.stderr.strip()}")
    elif read(path) != clean(300) + MARKERS:
        problems.append(f"after the owner's start the file is {describe(read(path))}")
    again = run_as(driver, OWNER, [OWNER, SHARED], "save", path, 310)
    if again.returncode != 0 or read(path) != clean(310):
        problems.append(f"the owner's save failed ({again.returncode}): {again.stderr.strip()}")
    report.check(not problems, f"{name}: the file stays {wanted[0]}:{wanted[1]} mode {mode:o}, "
                 "and its owner starts and saves after", *problems)


def planted_link(report, panes, game, work):
    directory = os.path.join(work, "shared")
    os.mkdir(directory)
    os.chmod(directory, 0o1777)
    target = os.path.join(work, "roots-own")
    write(target, clean(250))
    link = os.path.join(directory, FILE)
    os.symlink(target, link)
    os.lchown(link, OTHER, OTHER)
    panes.start("planted", directory, [game])
    problems = []
    if not panes.wait_for("planted", "EXIT-STATUS="):
        problems.append("the game did not end by itself")
    else:
        if panes.status("planted") != 1:
            problems.append(f"it ended with status {panes.status('planted')}")
        problems += panes.terminal_problems("planted")
        said = panes.stderr("planted")
        if said != (f"dealerduel: {FILE} is a symbolic link made by another user in a folder "
                    "others can write to, and is not followed; remove it, or make the link "
                    "yourself\n"):
            problems.append(f"it said {said!r}")
    if read(target) != clean(250):
        problems.append(f"the link's target became {describe(read(target))}")
    if not os.path.islink(link) or os.readlink(link) != target:
        problems.append("the link was changed")
    if sorted(os.listdir(directory)) != [FILE]:
        problems.append(f"the folder holds {sorted(os.listdir(directory))}")
    report.check(not problems, "game, as root: a link another user planted in a sticky folder is "
                 "refused with a message, the terminal given back, the target untouched",
                 *problems, "the pane:", panes.screen("planted"))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    if os.geteuid() != 0:
        print("SKIP: the other users need root")
        sys.exit(77)
    report = Report("ownership")
    game = os.path.realpath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="dealerduel-owners-")
    os.chmod(work, 0o755)
    # The other users run the driver from here: the build may lie in a folder only root enters.
    programs = os.path.join(work, "bin")
    os.mkdir(programs)
    shutil.copy2(sys.argv[1], programs)
    driver = Driver(os.path.join(programs, os.path.basename(sys.argv[1])))
    panes = Panes(work)
    try:
        for case in CASES:
            check_case(report, driver, work, case)
        if shutil.which("tmux"):
            planted_link(report, panes, game, work)
        else:
            report.fail("tmux is not installed")
    finally:
        panes.close()
        shutil.rmtree(work, ignore_errors=True)
    report.finish()


if __name__ == "__main__":
    main()
