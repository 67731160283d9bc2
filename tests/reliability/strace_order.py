#!/usr/bin/env python3
"""Save order: one save traced with strace, and the order of its calls checked: the data written
to a temporary file beside VELMOR.DAT, that file synced, renamed over VELMOR.DAT, and the
directory synced; VELMOR.DAT itself is never deleted, truncated or opened for writing. Savers
that leave out a sync or rewrite the file in place must be flagged by the same check.

The real game's own save is traced the same way: it runs in tmux and is ended by ESC at the
wager prompt.

Usage: strace_order.py path/to/balance_driver path/to/dealerduel"""
import os
import shutil
import subprocess
import sys
import tempfile

from common import FILE, MARKERS, Driver, Panes, Report, clean, describe, read, temporaries, \
    write
import strace_tools

TRACE = ("trace=%file,write,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,"
         "truncate,ftruncate,openat,close")
VALUE = 4321


def flags_of(call):
    """The open flags of an openat call."""
    return set(call.args[2].split("|"))


def resolve(cwd, fds, dirfd, raw):
    path = os.fsdecode(raw)
    if os.path.isabs(path):
        return os.path.normpath(path)
    base = cwd if dirfd == "AT_FDCWD" else fds.get(int(dirfd), "?")
    return os.path.normpath(os.path.join(base, path))


def check_order(calls, cwd, target):
    """What is wrong with the traced save of `target` (an absolute path): [] when nothing is;
    also the order of its calls, in short, and the bytes that the renamed file was given."""
    problems, order, fds = [], [], {}
    written = {}  # path -> (bytes, index of the last write)
    synced = {}  # path -> indices of its syncs
    renames = []
    directory = os.path.dirname(target)

    def name(path):
        if path == target:
            return FILE
        if path == directory:
            return "dir"
        if os.path.basename(path).startswith("." + FILE + ".tmp-"):
            return "tmp"
        return path

    for c in calls:
        n = c.name
        if n == "openat":
            path = resolve(cwd, fds, c.args[0], c.string(1))
            flags = flags_of(c)
            if isinstance(c.result, int) and c.result >= 0:
                fds[c.result] = path
            order.append(f"openat({name(path)})")
            if path == target and "O_TRUNC" in flags:
                problems.append(f"{FILE} is opened with O_TRUNC: {c}")
            elif path == target and flags & {"O_WRONLY", "O_RDWR"} and "O_APPEND" not in flags:
                problems.append(f"{FILE} is opened for writing, to be rewritten in place: {c}")
        elif n in ("write", "pwrite64"):
            path = fds.get(int(c.args[0]), "?")
            data, _ = written.get(path, (b"", -1))
            written[path] = (data + c.string(1), c.index)
            if not order or order[-1] != f"write({name(path)})":
                order.append(f"write({name(path)})")
        elif n in ("fsync", "fdatasync"):
            path = fds.get(int(c.args[0]), "?")
            synced.setdefault(path, []).append(c.index)
            order.append(f"{n}({name(path)})")
        elif n == "close":
            path = fds.pop(int(c.args[0]), "?")
            order.append(f"close({name(path)})")
        elif n in ("rename", "renameat", "renameat2"):
            if n == "rename":
                src, dst = resolve(cwd, fds, "AT_FDCWD", c.string(0)), \
                    resolve(cwd, fds, "AT_FDCWD", c.string(1))
            else:
                src = resolve(cwd, fds, c.args[0], c.string(1))
                dst = resolve(cwd, fds, c.args[2], c.string(3))
            renames.append((src, dst, c.index))
            order.append(f"{n}({name(src)} -> {name(dst)})")
        elif n in ("unlink", "unlinkat"):
            path = (resolve(cwd, fds, "AT_FDCWD", c.string(0)) if n == "unlink"
                    else resolve(cwd, fds, c.args[0], c.string(1)))
            order.append(f"{n}({name(path)})")
            if path == target:
                problems.append(f"{FILE} is deleted: {c}")
        elif n in ("truncate", "ftruncate"):
            path = (resolve(cwd, fds, "AT_FDCWD", c.string(0)) if n == "truncate"
                    else fds.get(int(c.args[0]), "?"))
            order.append(f"{n}({name(path)})")
            if path == target:
                problems.append(f"{FILE} is truncated: {c}")

    onto = [r for r in renames if r[1] == target]
    if len(onto) != 1:
        problems.append(f"{FILE} is not replaced by exactly one rename "
                        f"(renames onto it: {len(onto)})")
        return problems, order, None
    src, _, at = onto[0]
    if os.path.dirname(src) != directory:
        problems.append(f"the file renamed over {FILE} ({src}) is not in its directory")
    data, last_write = written.get(src, (b"", -1))
    if last_write < 0 or last_write > at:
        problems.append("the new content is not written to the renamed file before the rename")
    if not any(last_write < s < at for s in synced.get(src, [])):
        problems.append("the temporary file is not synced between its last write and the rename")
    if not any(s > at for s in synced.get(directory, [])):
        problems.append("the directory is not synced after the rename")
    return problems, order, data


def traced_save(driver, directory, saver, relative, old):
    """Saves VALUE with `saver` under strace; returns (problems, order, trace status)."""
    target = os.path.join(directory, FILE)
    if old is not None:
        write(target, old)
    log = os.path.join(directory, "..", os.path.basename(directory) + ".strace")
    path = FILE if relative else target
    run = subprocess.run(["strace", "-f", "-qq", "-s", "4096", "-o", log, "-e", TRACE,
                          driver.path, "save", path, str(VALUE), saver],
                         cwd=directory, capture_output=True, text=True, timeout=60)
    with open(log) as f:
        calls = strace_tools.window(strace_tools.parse(f.read()))
    os.unlink(log)
    problems, order, data = check_order(calls, directory, target)
    if data is not None and data != clean(VALUE):
        problems.append(f"the bytes written are not the clean file of {VALUE}: {data!r}")
    if run.returncode != 0:
        problems.append(f"the save failed ({run.returncode}): {run.stderr.strip()}")
    if read(target) != clean(VALUE):
        problems.append("the file after the save is not the clean file of the value saved")
    if temporaries(directory):
        problems.append(f"the save left {temporaries(directory)}")
    return problems, order


def traced_game(game, work):
    """The game's run, traced from its start to ESC at the first wager prompt; returns the
    problems and the order of its save's calls."""
    directory = os.path.join(work, "game")
    os.mkdir(directory)
    target = os.path.join(directory, FILE)
    write(target, clean(250))
    log = os.path.join(work, "game.strace")
    panes = Panes(work)
    problems = []
    try:
        # One file per thread (-ff), so that no call of the game's is split by another thread's.
        panes.start("game", directory, ["strace", "-f", "-ff", "-qq", "-s", "4096", "-o", log,
                                        "-e", TRACE, game])
        if not panes.wait_for("game", "WAGER \u00a3"):
            problems.append("the game never reached the wager prompt")
        if not panes.press_until_ended("game", "Escape"):
            problems.append("ESC did not end the run")
        if panes.status("game") != 0:
            problems.append(f"exit status {panes.status('game')}: {panes.stderr('game')}")
    finally:
        panes.close()
    traces = [os.path.join(work, n) for n in os.listdir(work) if n.startswith("game.strace.")]
    order = []
    for trace in traces:
        with open(trace) as f:
            calls = strace_tools.parse(f.read())
        if any(c.name.startswith("rename") for c in calls):
            found, order, data = check_order(calls, directory, target)
            problems += found
            if data is not None and data != clean(250):
                problems.append(f"the bytes written are not the clean file of 250: {data!r}")
            break
    else:
        problems.append(f"no thread of the game renamed anything ({len(traces)} traces)")
    if read(target) != clean(250):
        problems.append(f"the file after the run is {describe(read(target))}")
    if temporaries(directory):
        problems.append(f"the run left {temporaries(directory)}")
    # Of the whole run, the save: from its temporary's creation to the directory's sync.
    first = max((i for i, o in enumerate(order) if o == "openat(tmp)"), default=0)
    last = next((i for i, o in enumerate(order) if i > first and o == "fsync(dir)"), len(order))
    return problems, order[first:last + 1]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    driver = Driver(sys.argv[1])
    report = Report("save-order")
    if shutil.which("strace") is None:
        report.fail("strace is not installed")
        report.finish()
    work = tempfile.mkdtemp(prefix="dealerduel-order-")
    old = clean(250) + MARKERS
    try:
        cases = [
            ("the game's save, VELMOR.DAT in the current directory", "real", True, old),
            ("the game's save, a path in another directory", "real", False, old),
            ("the game's save, the file deleted before it", "real", False, None),
        ]
        good = 0
        for n, (case, saver, relative, before) in enumerate(cases):
            directory = os.path.join(work, f"case{n}")
            os.mkdir(directory)
            problems, order = traced_save(driver, directory, saver, relative, before)
            good += report.check(not problems, f"{case}: {' '.join(order)}", *problems)
        problems, order = traced_game(os.path.realpath(sys.argv[2]), work)
        good += report.check(not problems, f"the game's own save at ESC: {' '.join(order)}",
                             *problems)

        # Each broken saver must be flagged, for the fault it has.
        controls = [
            ("nosync", "the temporary file is not synced"),
            ("nodirsync", "the directory is not synced"),
            ("delete-create", f"{FILE} is deleted"),
            ("truncate", f"{FILE} is opened with O_TRUNC"),
        ]
        flagged = []
        for n, (saver, fault) in enumerate(controls):
            directory = os.path.join(work, f"control{n}")
            os.mkdir(directory)
            problems, order = traced_save(driver, directory, saver, True, old)
            if report.check(any(p.startswith(fault) for p in problems),
                            f"negative control {saver} is flagged: {fault}",
                            f"its calls: {' '.join(order)}", *problems):
                flagged.append(saver)
        print(f"save-order: the game's save in order (write, fsync, rename in place, fsync of "
              f"the directory; never deleted or truncated) in {good}/{len(cases) + 1} runs (the "
              f"driver's {len(cases)} and the game's); negative controls flagged: {len(flagged)}/{len(controls)} "
              f"({', '.join(flagged)})")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    report.finish()


if __name__ == "__main__":
    main()
