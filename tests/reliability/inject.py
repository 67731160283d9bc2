#!/usr/bin/env python3
"""Injected failures: every system call of a save and of the marker append is failed in turn
(strace's fault injection) with ENOSPC, EIO, EACCES, EROFS, EDQUOT and EINTR. The calls and
their occurrence numbers come from a clean trace of the same operation. After each failure the
old file must be intact byte for byte or the new one complete, no temporary file may be left,
and the run must end with a message naming the file and the reason and a non-zero status (but
for the directory's open and sync after the rename: the save stands, and a notice says what
could not be synced);
EINTR must be retried, so that the operation succeeds.

Usage: inject.py path/to/balance_driver"""
import errno
import os
import shutil
import subprocess
import sys
import tempfile

from common import FILE, MARKERS, TEMP_PREFIX, Driver, Report, clean, describe, read, temporaries, write
import strace_tools

ERRNOS = ("ENOSPC", "EIO", "EACCES", "EROFS", "EDQUOT", "EINTR")
# Calls that cannot fail on Linux: failing them would test strace, not the game.
CANNOT_FAIL = {"getpid", "getuid", "geteuid", "getgid", "getegid", "gettid", "exit_group"}
OLD = clean(250) + MARKERS
NEW_VALUE = 999

# Each operation: its driver arguments, the file before it (None: no file), the file it makes,
# and the words its messages start with.
OPERATIONS = [
    ("save over the marked file", ("save", FILE, NEW_VALUE), OLD, clean(NEW_VALUE), "cannot save"),
    ("save with the file deleted", ("save", FILE, NEW_VALUE), None, clean(NEW_VALUE),
     "cannot save"),
    ("marker append", ("append", FILE), clean(250), clean(250) + MARKERS, "cannot append to"),
]


def prepare(directory, old):
    shutil.rmtree(directory, ignore_errors=True)
    os.mkdir(directory)
    if old is not None:
        path = os.path.join(directory, FILE)
        write(path, old)
        os.chmod(path, 0o640)  # a mode of its own, which the save must keep


def traced(directory, driver, args, strace_args, log):
    run = subprocess.run(["strace", "-qq", "-o", log, *strace_args, driver.path, *map(str, args)],
                         cwd=directory, capture_output=True, text=True, timeout=60)
    with open(log) as f:
        calls = strace_tools.parse(f.read())
    return run, calls


def kind(raw_path):
    """What a path of the operation is, in short: the file, its temporary, or the directory."""
    name = os.path.basename(os.fsdecode(raw_path))
    if name.startswith(TEMP_PREFIX):
        return "tmp"
    return "dir" if name in (".", "") else name


def enumerate_calls(directory, driver, args, old, log):
    """The calls of the operation in a clean run: (name, occurrence number in the whole run,
    what it works on)."""
    prepare(directory, old)
    run, calls = traced(directory, driver, args, ["-e", "trace=all"], log)
    if run.returncode != 0:
        raise RuntimeError(f"the clean run failed: {run.stderr}")
    inside = {c.index for c in strace_tools.window(calls)}
    seen, fds, found = {}, {}, []
    for c in calls:
        seen[c.name] = seen.get(c.name, 0) + 1
        subject = ""
        if c.name == "openat":
            subject = kind(c.string(1))
            if isinstance(c.result, int) and c.result >= 0:
                fds[c.result] = subject
        elif c.args and c.args[0].isdigit():
            subject = fds.get(int(c.args[0]), "")
        elif c.name in ("newfstatat", "rename"):
            subject = kind(c.string(1 if c.name == "newfstatat" else 0))
        if c.index in inside and c.name not in CANNOT_FAIL:
            found.append((c.name, seen[c.name], subject))
    return found


def outcome(name, subject, err, run, calls, directory, old, new, words):
    """The cell of the matrix, and what is wrong when it is "BAD"."""
    problems = []
    hit = [c for c in strace_tools.window(calls) if c.injected]
    if len(hit) != 1 or hit[0].name != name:
        return "BAD", [f"the failure did not land on {name} within the operation "
                       f"(injected: {[str(c) for c in calls if c.injected]})"]
    after = read(os.path.join(directory, FILE))
    left = temporaries(directory)
    if left:
        problems.append(f"temporary files left: {left}")
    if after == new and old is not None and \
            os.stat(os.path.join(directory, FILE)).st_mode & 0o7777 != 0o640:
        problems.append("the new file lost the old file's mode")
    if err == "EINTR":
        if run.returncode != 0 or after != new or run.stderr:
            problems.append(f"EINTR was not retried: status {run.returncode}, "
                            f"stderr {run.stderr.strip()!r}, file {describe(after)}")
        return ("BAD" if problems else "retry"), problems

    reason = os.strerror(getattr(errno, err))
    if after not in (old, new):
        problems.append(f"the file is neither the old nor the new one: {describe(after)}")
    if run.returncode == 0:
        # After the rename the balance is saved: a directory that cannot be opened or synced is
        # said as a notice, and the save stands. Only the directory's descriptor may close with
        # an error unsaid: it was opened to be synced, and that sync has already returned.
        if subject == "dir" and name in ("openat", "fsync") and after == new and not left:
            notice = (f"dealerduel: {FILE} is saved, but its folder could not be synced "
                      f"({'open' if name == 'openat' else 'fsync'} directory: {reason}): the "
                      "save may not outlast a power cut\n")
            if run.stderr != notice:
                problems.append(f"the unsynced save was not said: {run.stderr!r}")
            return ("BAD" if problems else "saved"), problems
        if not (name == "close" and subject == "dir" and after == new and not left):
            problems.append(f"the failure went unreported: status 0, file {describe(after)}")
        return ("BAD" if problems else "quiet"), problems
    message = run.stderr.rstrip("\n")
    if not (message.startswith(f"dealerduel: {words} {FILE}: ") and message.endswith(reason)
            and "\n" not in message):
        problems.append(f"the message does not name the file and the reason ({reason}): "
                        f"{run.stderr!r}")
    if problems:
        return "BAD", problems
    return ("old" if after == old else "new"), []


def matrix(driver, directory, log, operation, report):
    """Fails each call of `operation` with each errno in turn and prints the matrix; the
    failures go to `report` when it is given. Returns the cells and a message of each kind."""
    title, args, old, new, words = operation
    calls = enumerate_calls(directory, driver, args, old, log)
    print(f"\n{title}: {len(calls)} calls to fail "
          f"({', '.join(f'{n}#{k}' for n, k, _ in calls)})")
    print(f"  {'call':28}" + "".join(f"{e:>8}" for e in ERRNOS))
    cells, example = [], None
    for name, occurrence, subject in calls:
        row = []
        for err in ERRNOS:
            prepare(directory, old)
            run, traced_calls = traced(
                directory, driver, args,
                ["-e", f"trace={name},access,faccessat,faccessat2",
                 "-e", f"inject={name}:error={err}:when={occurrence}"], log)
            cell, problems = outcome(name, subject, err, run, traced_calls, directory, old, new,
                                     words)
            if cell in ("old", "new") and name == "write" and err == "ENOSPC":
                example = run.stderr.strip()
            row.append(cell)
            if problems and report:
                report.fail(f"{title}: {name}#{occurrence} ({subject}) failed with {err}",
                            *problems)
        label = f"{name}({subject})#{occurrence}" if subject else f"{name}#{occurrence}"
        print(f"  {label:28}" + "".join(f"{c:>8}" for c in row))
        cells += row
    return cells, example


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    driver = Driver(sys.argv[1])
    report = Report("injected-failures")
    if shutil.which("strace") is None:
        report.fail("strace is not installed")
        report.finish()
    work = tempfile.mkdtemp(prefix="dealerduel-inject-")
    log = os.path.join(work, "strace.log")
    directory = os.path.join(work, "dir")
    totals, runs = {}, 0
    try:
        examples = {}
        for operation in OPERATIONS:
            cells, examples[operation[0]] = matrix(driver, directory, log, operation, report)
            runs += len(cells)
            for cell in cells:
                totals[cell] = totals.get(cell, 0) + 1
        print("\n  old: the old file intact (or still absent), the failure reported; new: the new "
              "file complete (the failure came\n  after the rename or the append), reported; "
              "retry: EINTR, the operation went on and succeeded;\n  quiet: not reported, "
              "nothing lost; BAD: the outcome breaks a rule")
        for title, message in examples.items():
            print(f"  a message of the {title}: {message}")

        # The same matrix must flag the savers that rewrite the file where it is.
        flagged = {}
        for saver in ("delete-create", "truncate"):
            title, args, old, new, words = OPERATIONS[0]
            cells, _ = matrix(driver, directory, log,
                              (f"negative control {saver}", (*args, saver), old, new, words), None)
            flagged[saver] = f"{cells.count('BAD')}/{len(cells)}"
            report.check(cells.count("BAD") > 0,
                         f"negative control {saver}: {flagged[saver]} failures flagged")
        figures = ", ".join(f"{k} {v}" for k, v in sorted(totals.items()))
        print(f"injected-failures: {runs} runs ({figures}); negative controls flagged: "
              f"delete-then-create {flagged['delete-create']}, truncate {flagged['truncate']}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    report.finish()


if __name__ == "__main__":
    main()
