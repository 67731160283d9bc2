"""A terminal that stops reading: the real game on a pty of its own, whose reader (this script)
stops taking its output, until the game is blocked writing to it. SIGTERM, SIGHUP and Ctrl-C
must still end it as they ask: SIGTERM and SIGHUP with 128 + the signal and nothing saved (the
markers stay), Ctrl-C as F1 does, with the balance saved; and the tty modes come back.

Usage: stuck_terminal.py path/to/dealerduel"""
import fcntl
import os
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

import common

OLD = common.FIRST_LINE + b"Balance# = 250\r\n\r\n"
WRITE_SYSCALL = 1  # x86-64; other machines are told apart below

# How the end is asked for, the exit status, what VELMOR.DAT then holds.
ENDS = [
    ("SIGTERM", lambda pid, master: os.kill(pid, signal.SIGTERM), 143, OLD + common.MARKERS),
    ("SIGHUP", lambda pid, master: os.kill(pid, signal.SIGHUP), 129, OLD + common.MARKERS),
    ("Ctrl-C", lambda pid, master: os.write(master, b"\x03"), 0, None),
]


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def drain(master, until, limit):
    """Reads the game's output until `until` has been seen in it or `limit` seconds pass."""
    seen = b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], max(0, min(0.1, end - time.monotonic())))
        if ready:
            try:
                seen += os.read(master, 65536)
            except OSError:
                return False
            if until in seen:
                return True
            seen = seen[-4096:]
    return False


def blocked_in_write(pid, fd=1):
    """The game waits in a write to its descriptor `fd` (standard output by default)."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
    except OSError:
        return False
    return len(fields) > 1 and fields[0] == str(WRITE_SYSCALL) and int(fields[1], 16) == fd


def stuck_terminal(pid, master):
    """Nobody reads: each resize makes the game draw the whole table again, until the pty's
    buffer is full and the game waits in its write."""
    stuck = 0
    for turn in range(2000):
        set_size(master, 40 if turn % 2 else 25, 100 if turn % 2 else 80)
        time.sleep(0.01)
        stuck = stuck + 1 if blocked_in_write(pid) else 0
        if stuck >= 20:
            return None
    return "the game never blocked writing to the terminal"


def ended(pid, limit):
    """The exit status within `limit` seconds, or None."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.01)
    return None


def run_case(game, name, ask, want_status, want_file):
    directory = tempfile.mkdtemp(prefix="dealerduel-stuck-")
    path = os.path.join(directory, common.FILE)
    common.write(path, OLD)
    args = [game]
    go_read, go_write = os.pipe()
    pid, master = os.forkpty()
    if pid == 0:
        os.close(go_write)
        set_size(0, 25, 80)
        os.read(go_read, 1)  # the parent has noted the tty modes
        os.chdir(directory)
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8", DEALERDUEL_SOUND="off")
        os.execve(game, args, env)
    os.close(go_read)
    before = termios.tcgetattr(master)
    os.write(go_write, b"x")
    os.close(go_write)
    problems = []
    try:
        if not drain(master, b"WAGER", 30):
            return [f"{name}: the wager prompt never came"]
        # The balance is loaded (the markers are in) once the prompt is up.
        trouble = stuck_terminal(pid, master)
        if trouble:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return [f"{name}: {trouble}"]
        ask(pid, master)
        status = ended(pid, 5)
        if status is None:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return [f"{name} while blocked in a write: still running 5 s later"]
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != want_status:
            problems.append(f"{name}: wait status {status:#x}, wanted exit status {want_status}")
        after = termios.tcgetattr(master)
        if after != before:
            problems.append(f"{name}: the tty modes did not come back: {before} -> {after}")
        got = common.read(path)
        if want_file is None:
            # Ctrl-C saves as F1 does: the balance of that moment, whatever the round made it.
            if common.clean_value(got) is None:
                problems.append(f"{name}: VELMOR.DAT holds {common.describe(got)}, not a save")
        elif got != want_file:
            problems.append(f"{name}: VELMOR.DAT holds {common.describe(got)}, wanted "
                            f"{common.describe(want_file)}")
        return problems
    finally:
        os.close(master)
        shutil.rmtree(directory, ignore_errors=True)


def main():
    global WRITE_SYSCALL
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    machine = os.uname().machine
    if machine != "x86_64":
        WRITE_SYSCALL = {"aarch64": 64}.get(machine, WRITE_SYSCALL)
    game = os.path.realpath(sys.argv[1])
    failures = 0
    for name, ask, want_status, want_file in ENDS:
        case = f"{name} while the game is blocked writing to a terminal nobody reads"
        problems = run_case(game, name, ask, want_status, want_file)
        if problems:
            failures += 1
            print(f"FAIL: {case}")
            for p in problems:
                print(f"    {p}")
        else:
            print(f"PASS: {case}: exit status {want_status}, the tty modes back, VELMOR.DAT "
                  + ("saved" if want_status == 0 else "untouched but for the markers"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
