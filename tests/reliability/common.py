"""What the reliability scripts share: the balance file's bytes, the driver, and tmux panes that
run the real game the way a player's terminal does."""
import os
import random
import shlex
import subprocess
import sys
import time

FILE = "VELMOR.DAT"
TEMP_PREFIX = "." + FILE + ".tmp-"
MARKERS = b"BAD NEWS!!!!!!!!!!!\r\nTHAT LAST POKER GAME WAS TERMINATED UNNATURALLY.\r\n"
FIRST_LINE = b"Edit the value of Balance# at the cost of your relationship with your PC!!!.\r\n"
LABEL = b"Balance# = "

# Longer runs for a soak: DEALERDUEL_LONG=1 multiplies the counts by ten.
SCALE = 10 if os.environ.get("DEALERDUEL_LONG") == "1" else 1


def number_text(value):
    """The number text of a whole balance: the sign position, the digits, one space."""
    return ("-" if value < 0 else " ") + str(abs(value)) + " "


def clean(value):
    """The three lines that a save of `value` leaves."""
    return FIRST_LINE + LABEL + number_text(value).encode() + b"\r\n\r\n"


def clean_value(data):
    """The value of a clean file of a whole balance, or None for any other bytes."""
    if data is None or not data.startswith(FIRST_LINE + LABEL) or not data.endswith(b" \r\n\r\n"):
        return None
    text = data[len(FIRST_LINE + LABEL):-len(b" \r\n\r\n")].decode("ascii", "replace")
    sign, digits = text[:1], text[1:]
    if sign not in (" ", "-") or not digits.isdigit() or (digits != "0" and digits[0] == "0"):
        return None
    value = int(digits) * (-1 if sign == "-" else 1)
    return value if clean(value) == data else None


def describe(data, limit=120):
    if data is None:
        return "no file"
    shown = data[:limit]
    return f"{len(data)} bytes {shown!r}" + ("..." if len(data) > limit else "")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def temporaries(directory):
    return sorted(n for n in os.listdir(directory) if n.startswith(TEMP_PREFIX))


def rng():
    """The random source of a run; its seed is printed so that a failure can be replayed."""
    seed = int(os.environ.get("DEALERDUEL_SEED", str(random.SystemRandom().randrange(1 << 32))))
    print(f"seed: {seed} (DEALERDUEL_SEED={seed} replays this run)")
    return random.Random(seed)


class Driver:
    def __init__(self, path):
        self.path = os.path.realpath(path)
        if not os.access(self.path, os.X_OK):
            sys.exit(f"FAIL: no driver at {path}")

    def run(self, *args, prefix=(), cwd=None):
        return subprocess.run([*prefix, self.path, *map(str, args)], cwd=cwd, capture_output=True,
                              text=True, timeout=60)


class Report:
    """The failures of a script, each said once with its details; the exit status follows."""

    def __init__(self, name):
        self.name = name
        self.failures = 0

    def check(self, ok, what, *details):
        if ok:
            print(f"PASS: {what}")
        else:
            self.fail(what, *details)
        return ok

    def fail(self, what, *details):
        self.failures += 1
        print(f"FAIL: {what}")
        for d in details:
            for line in str(d).splitlines():
                print(f"    {line}")

    def finish(self):
        if self.failures:
            print(f"{self.name}: {self.failures} failed")
            sys.exit(1)
        print(f"{self.name}: all passed")
        sys.exit(0)


class Panes:
    """A tmux server of its own; each pane runs one command in a chosen directory, noting the
    terminal modes before and after and the exit status, as a player's shell would show them."""

    def __init__(self, work):
        self.work = work
        self.socket = f"dealerduel-rel-{os.getpid()}"
        self.conf = os.path.join(work, "tmux.conf")
        write(self.conf, b"set -g default-terminal tmux-256color\nset -g status off\n")
        self.env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        # The glyphs reach the pane intact only in a UTF-8 locale.
        self.env["LC_ALL"] = "C.UTF-8"

    def tm(self, *args, check=False):
        return subprocess.run(["tmux", "-L", self.socket, "-f", self.conf, *args], env=self.env,
                              capture_output=True, text=True, check=check)

    def start(self, name, cwd, command):
        """Runs `command` (a list) in pane `name` with `cwd` as its directory. Its stderr goes to
        `err(name)` and its pid to `pid(name)`, both outside `cwd`, which may be read-only."""
        control = self.control(name)
        os.makedirs(control, exist_ok=True)
        script = os.path.join(control, "pane.sh")
        write(script, f"""cd {shlex.quote(cwd)} || exit
before=$(stty -g)
echo MARKER-BEFORE-RUN
sh -c 'echo $$ >"$0"; exec "$@"' {shlex.quote(self.pid_file(name))} {shlex.join(command)} \\
  2>{shlex.quote(self.err_file(name))}
status=$?
if [ "$(stty -g)" = "$before" ]; then echo MODES-RESTORED; else echo MODES-CHANGED; fi
echo EXIT-STATUS=$status
exec sleep 3600
""".encode())
        self.tm("new-session", "-d", "-s", name, "-x", "80", "-y", "25", "-c", control,
                f"bash {shlex.quote(script)}", check=True)

    def control(self, name):
        return os.path.join(self.work, "panes", name)

    def err_file(self, name):
        return os.path.join(self.control(name), "stderr.txt")

    def pid_file(self, name):
        return os.path.join(self.control(name), "game.pid")

    def stderr(self, name):
        data = read(self.err_file(name))
        return "" if data is None else data.decode("utf-8", "replace")

    def pid(self, name):
        data = read(self.pid_file(name))
        return int(data) if data and data.strip() else None

    def screen(self, name):
        return self.tm("capture-pane", "-p", "-t", name).stdout

    def flag(self, name, flag):
        return self.tm("display-message", "-p", "-t", name, "#{" + flag + "}").stdout.strip()

    def wait_for(self, name, text, seconds=30.0):
        """Polls the pane until `text` shows in it; False when it did not within `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.screen(name):
                return True
            time.sleep(0.05)
        return False

    def status(self, name):
        for line in self.screen(name).splitlines():
            if line.startswith("EXIT-STATUS="):
                return int(line[len("EXIT-STATUS="):])
        return None

    def press_until_ended(self, name, key, tries=100):
        """A key typed before the game asks for one is flushed, as any key would be: it is
        pressed again, as a player would, until the run ends."""
        for _ in range(tries):
            if self.status(name) is not None:
                return True
            self.tm("send-keys", "-t", name, key)
            if self.wait_for(name, "EXIT-STATUS=", 0.3):
                return True
        return False

    def terminal_problems(self, name):
        """What is wrong with the terminal that the ended run left: [] when it was given back."""
        screen = self.screen(name)
        problems = []
        if "MARKER-BEFORE-RUN" not in screen:
            problems.append("the shell's screen did not come back")
        if "\u2552" in screen:
            problems.append("the table is still on the screen")
        if "MODES-RESTORED" not in screen:
            problems.append("the tty modes (stty -g) differ from those before the run")
        if self.flag(name, "alternate_on") != "0":
            problems.append("still on the alternate screen")
        if self.flag(name, "cursor_flag") != "1":
            problems.append("the cursor is still hidden")
        return problems

    def close(self):
        self.tm("kill-server")
