"""Terminal emulators under Xvfb, driven as a player would drive them.

A Session starts Xvfb on a free display (Xvfb picks it: -displayfd), a private home and
D-Bus session bus, and starts emulators in it with a given command. It finds an emulator's
window, types keys into it with xdotool (the window focused, then XTEST key events, which every
emulator takes as real ones), takes screenshots and resizes the window. Everything it starts
carries a token in its environment; at the end, or when the process that made the Session
dies in any way (a watchdog waits for that), every process holding the token is killed.

Used by terminals_test.py (make test) and survey.py (make survey).
"""
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

SKIP = 77

# F1 and F10, plain and with each modifier and combination a player may reach for.
MODIFIERS = ["", "shift+", "ctrl+", "alt+", "ctrl+shift+"]
KEY_FORMS = [m + k for k in ("F1", "F10") for m in MODIFIERS]


class Skip(Exception):
    """The machine lacks what the check needs: the caller says so and exits 77."""


def skip(message):
    print(f"SKIP: {message}")
    sys.exit(SKIP)


def _pids_with_token(token):
    needle = f"DEALERDUEL_X11_RUN={token}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def kill_token(token, spare=()):
    """Ends every process that carries the token but those in spare: SIGTERM, then SIGKILL
    for the slow."""
    def pids():
        return [p for p in _pids_with_token(token) if p not in spare]

    for sig, wait in ((signal.SIGTERM, 1.0), (signal.SIGKILL, 1.0)):
        found = pids()
        if not found:
            return
        for pid in found:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and pids():
            time.sleep(0.05)


# The watchdog: a process of its own that waits for its standard input (a pipe from the
# Session) to close, then ends the token's processes and removes the work folder.
_WATCHDOG = r"""
import os, shutil, sys
sys.path.insert(0, sys.argv[3])
import x11harness
sys.stdin.buffer.read()
x11harness.kill_token(sys.argv[1])
shutil.rmtree(sys.argv[2], ignore_errors=True)
"""


def _run(argv, env, timeout=10, check=True):
    result = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)}: status {result.returncode}: {result.stderr.strip()}")
    return result.stdout


class Session:
    """One Xvfb with its home, bus and emulators; a context manager that tears it all down."""

    def __init__(self, width=1600, height=1200, keep=None):
        for tool in ("Xvfb", "xdotool", "import", "compare", "convert"):
            if shutil.which(tool) is None:
                raise Skip(f"{tool} is not installed (xvfb, xdotool, imagemagick)")
        self.token = uuid.uuid4().hex
        self.work = tempfile.mkdtemp(prefix="dealerduel-x11-")
        self.keep = keep  # a folder to copy the screenshots to, if any
        self.processes = []
        self.managed = False  # a window manager runs: windows are framed, focus is asked for
        self._watchdog = subprocess.Popen(
            [sys.executable, "-B", "-c", _WATCHDOG, self.token, self.work,
             os.path.dirname(os.path.abspath(__file__))],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DBUS_", "XDG_", "WAYLAND", "TMUX", "STY", "KITTY",
                                    "ALACRITTY", "VTE_", "GNOME_", "COLORTERM", "WINDOWID",
                                    "KONSOLE", "DISPLAY", "LC_"))}
        env.update({
            "DEALERDUEL_X11_RUN": self.token,
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            # No accessibility bus: nothing here reads it, and it would outlive the emulators.
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            # The GL emulators draw with Mesa's software renderer; Qt talks X11.
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "QT_QPA_PLATFORM": "xcb",
            "DEALERDUEL_SOUND": "off",
        })
        self.env = env
        try:
            self._start_xvfb(width, height)
            self._start_bus()
            self._base = len(self.processes)
        except BaseException:
            self.close()
            raise

    def _start_xvfb(self, width, height):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), env=self.env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "xvfb.log"), "w"), start_new_session=True)
        os.close(write_end)
        self.processes.append(xvfb)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.2)
            if ready:
                chunk = os.read(read_end, 64)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            with open(os.path.join(self.work, "xvfb.log")) as f:
                raise Skip("Xvfb cannot start: " + f.read().strip()[-300:])
        self.env["DISPLAY"] = ":" + number.strip().decode()

    def _start_bus(self):
        # A bus of our own, so that no emulator autolaunches one that would outlive us; the
        # GNOME Terminal server is started through it.
        if shutil.which("dbus-daemon") is None:
            return
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             f"--address=unix:path={self.work}/bus", "--print-address=1"],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.processes.append(bus)
        ready, _, _ = select.select([bus.stdout], [], [], 10)
        address = bus.stdout.readline().decode().strip() if ready else ""
        if address:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def close(self):
        kill_token(self.token)
        for p in self.processes:
            if p.poll() is None:
                p.kill()
            p.wait()
        if self._watchdog.poll() is None:
            self._watchdog.stdin.close()
            self._watchdog.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def end_emulators(self):
        """Ends everything started since the session's Xvfb and bus (a window manager too)."""
        kill_token(self.token, spare={p.pid for p in self.processes[:self._base]})
        self.managed = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- Emulators and windows ----

    def launch(self, argv, cwd=None, extra_env=None, prepare=None):
        """Starts a program with settings of its own: each launch has a fresh configuration
        folder, so that no emulator starts from what an earlier one saved (Konsole keeps its
        docks' layout). prepare(session, env), if given, writes settings there first."""
        env = dict(self.env)
        fresh = os.path.join(self.work, f"launch-{len(self.processes)}")
        for name in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
            env[name] = os.path.join(fresh, name.split("_")[1].lower())
            os.makedirs(env[name])
        env.update(extra_env or {})
        if prepare is not None:
            prepare(self, env)
        log = open(fresh + ".log", "w")
        p = subprocess.Popen(argv, cwd=cwd or self.work, env=env, stdin=subprocess.DEVNULL,
                             stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(p)
        return p

    def xdotool(self, *args, timeout=10, check=True):
        return _run(["xdotool", *args], self.env, timeout=timeout, check=check)

    def windows(self):
        """The visible top-level windows that have a class, as every emulator's window has:
        children of the root, or of a window manager's frame."""
        out = self.xdotool("search", "--onlyvisible", "--maxdepth", "3" if self.managed else "1",
                           "--class", ".", check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, seen=(), timeout=30):
        """The first visible top-level window of a fair size that was not in seen."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for w in self.windows():
                if w in seen:
                    continue
                width, height = self.geometry(w)
                if width >= 200 and height >= 100:
                    return w
            time.sleep(0.2)
        raise RuntimeError("no window appeared")

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", str(window), check=False)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))

    def focus(self, window):
        if self.managed:
            # A window manager gives the focus to the window it was asked to activate.
            try:
                self.xdotool("windowactivate", "--sync", str(window), timeout=5, check=False)
            except subprocess.TimeoutExpired:
                pass
        self.xdotool("windowfocus", "--sync", str(window), timeout=5, check=False)

    def start_wm(self, desktop, freed=False):
        """Starts a desktop's window manager with its stock key bindings (or with the setting
        that frees F1 and F10, when freed) and waits until it manages the screen."""
        env = {"GSETTINGS_BACKEND": "keyfile"}
        argv = desktop["argv"](self, freed)
        prepare = desktop.get("prepare") if freed else None
        self.launch(argv, extra_env=env, prepare=prepare)
        running = wait_for(lambda: "window id" in _run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env, check=False), 20, step=0.2)
        if not running:
            raise RuntimeError(f"{argv[0]} did not start managing the screen")
        self.managed = True
        time.sleep(1.0)  # its key grabs are made once it manages the screen
        if freed and desktop.get("after_start"):
            desktop["after_start"](self)

    def key(self, window, keys):
        """Types keys (xdotool names, e.g. ctrl+shift+F10) into the focused window."""
        self.focus(window)
        self.xdotool("key", "--delay", "40", *keys.split())

    def resize(self, window, width, height):
        self.xdotool("windowsize", "--sync", str(window), str(width), str(height), timeout=5,
                     check=False)

    def screenshot(self, window, name):
        """The window as it shows on the screen: the root window's pixels, cut to the window
        (some emulators draw in windows of their own that import -window sees black)."""
        path = os.path.join(self.work, name + ".png")
        out = self.xdotool("getwindowgeometry", "--shell", str(window))
        g = dict(line.split("=", 1) for line in out.split() if "=" in line)
        _run(["import", "-window", "root", "-crop",
              f"{g['WIDTH']}x{g['HEIGHT']}+{g['X']}+{g['Y']}", "+repage", path],
             self.env, timeout=20)
        if self.keep:
            os.makedirs(self.keep, exist_ok=True)
            shutil.copy(path, self.keep)
        return path


# ---- Images ----

def coloured_share(path):
    """The share of an image's pixels of a strong colour (not black, white or a grey): the
    table's panel alone is a tenth of the window, where an empty terminal has next to none."""
    out = _run(["convert", path, "-format", "%c", "histogram:info:-"], None, timeout=30)
    total = coloured = 0
    for line in out.splitlines():
        count, _, rest = line.partition(":")
        rgb = rest.strip().split(")")[0].lstrip("(").split(",")
        if not count.strip().isdigit() or len(rgb) < 3:
            continue
        channels = [float(v) for v in rgb[:3]]
        total += int(count)
        if max(channels) - min(channels) >= 80:
            coloured += int(count)
    return coloured / total if total else 0.0


def diff_box(a, b):
    """The pixels that differ between two images of one size: (count, width, height of their
    bounding box); None when the sizes differ."""
    size_a = _run(["identify", "-format", "%wx%h", a], None)
    size_b = _run(["identify", "-format", "%wx%h", b], None)
    if size_a != size_b:
        return None
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True,
                            text=True)
    count = int(float(result.stderr.split()[0]))
    if count == 0:
        return 0, 0, 0
    box = subprocess.run(
        ["convert", a, b, "-compose", "difference", "-composite", "-threshold", "0",
         "-format", "%@", "info:"], capture_output=True, text=True).stdout.strip()
    # WxH+X+Y
    dims = box.split("+")[0].split("x")
    return count, int(dims[0]), int(dims[1])


# ---- The key probe's log ----

def read_log(path):
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return []
    out = []
    for line in lines:
        try:
            out.append(json.loads(line))
        except ValueError:
            pass  # a line still being written
    return out


def wait_for(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def probe_keys(session, window, log_path, forms=KEY_FORMS, settle=0.8):
    """Types each key form into a running key probe and notes what reached the game.

    Returns {form: {"bytes": hex, "events": [...]}} with "events" empty when nothing came.
    A form that sends nothing may have opened the emulator's menu or help: ESC closes it, and
    whatever that ESC brings to the probe is put aside.
    """
    results = {}
    for form in forms:
        before = len(read_log(log_path))
        session.key(window, form)
        entries = wait_for(lambda: read_log(log_path)[before:], settle)
        if entries:
            # A key's bytes can come in more than one read: wait a moment for the rest.
            time.sleep(0.1)
            entries = read_log(log_path)[before:]
        results[form] = {
            "bytes": "".join(e.get("bytes", "") for e in entries),
            "events": [ev for e in entries for ev in e.get("events", [])],
        }
        if not entries:
            session.key(window, "Escape")
            time.sleep(0.3)
            session.focus(window)
    return results


def verdict(form, result):
    """What the game made of one form: 'F1', 'F10', 'other' or 'nothing'."""
    if not result["bytes"] and not result["events"]:
        return "nothing"
    hot = [e for e in result["events"] if e in ("F1", "F10")]
    if len(result["events"]) == 1 and hot:
        return hot[0]
    return "other"


def printable(hexbytes):
    """Raw bytes for a table: ESC as \\e, the rest as they are."""
    text = bytes.fromhex(hexbytes).decode("latin-1")
    return "".join("\\e" if c == "\x1b" else (c if " " <= c <= "~" else f"\\x{ord(c):02x}")
                   for c in text)


# ---- One emulator: the key probe in one window, then the game in a fresh one ----

# What runs in the emulator: the probe, or the game, between notes of the tty's modes; then it
# holds the window open until the harness ends it. The game gets a fresh window: a shortcut the
# probe's keys set off (a split screen, a new window, a menu) stays out of its run.
PROBE_SCRIPT = """#!/bin/sh
cd "$(dirname "$0")"
printf '%s\\n' "$TERM" >term
stty -g >stty.before
"$DEALERDUEL_PROBE" probe.log 2>probe.err
status=$?
stty -g >stty.probe
echo $status >probe.status
exec sleep 3600
"""
GAME_SCRIPT = """#!/bin/sh
cd "$(dirname "$0")"
stty -g >stty.before-game
: >game.started
"$DEALERDUEL_GAME" 2>game.err
echo $? >game.status
stty -g >stty.after
: >done
exec sleep 3600
"""


class Run:
    """A folder for one emulator's runs and the scripts they run."""

    def __init__(self, session, name, game, probe):
        self.session = session
        self.name = name
        self.dir = os.path.join(session.work, "run-" + name)
        os.makedirs(self.dir)
        self.probe_script = os.path.join(self.dir, "probe.sh")
        self.game_script = os.path.join(self.dir, "game.sh")
        for path, text in ((self.probe_script, PROBE_SCRIPT), (self.game_script, GAME_SCRIPT)):
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.env = {"DEALERDUEL_PROBE": os.path.abspath(probe),
                    "DEALERDUEL_GAME": os.path.abspath(game)}
        self.window = None
        self.prepare = None  # settings written before each launch (SHORTCUTS_OFF)

    def path(self, name):
        return os.path.join(self.dir, name)

    def text(self, name):
        try:
            with open(self.path(name), encoding="utf-8", errors="replace") as f:
                return f.read().strip()
        except OSError:
            return None

    def _launch(self, argv, ready, timeout):
        seen = set(self.session.windows())
        self.session.launch(argv, cwd=self.dir, extra_env=self.env, prepare=self.prepare)
        found = wait_for(ready, timeout, step=0.1)
        if found:
            self.window = self.session.wait_window(seen)
            time.sleep(0.3)  # the emulator maps and focuses
        return found

    def start_probe(self, argv, timeout=40):
        """Starts the emulator with the probe and waits for it; returns the probe's TERM."""
        ready = self._launch(
            argv, lambda: [e for e in read_log(self.path("probe.log")) if e.get("ready")],
            timeout)
        if not ready:
            raise RuntimeError("the key probe did not start in the emulator"
                               + (f": {self.text('probe.err')}" if self.text("probe.err")
                                  else ""))
        return ready[0]["term"]

    def start_game_alone(self, argv, timeout=40):
        """Starts the game in an emulator with no key probe before it."""
        if not self._launch(argv, lambda: os.path.exists(self.path("game.started")), timeout):
            raise RuntimeError("the game did not start in the emulator")

    def cell_shot(self, shot, row, col, cols=80, rows=25):
        """One character cell of a window's screenshot, for a window that is all text."""
        width, height = self.session.geometry(self.window)
        w, h = width // cols, height // rows
        path = shot.replace(".png", f"-r{row}c{col}.png")
        _run(["convert", shot, "-crop", f"{w}x{h}+{(col - 1) * w}+{(row - 1) * h}", "+repage",
              path], None, timeout=20)
        return path

    def start_game(self, argv, timeout=40):
        """Ends the probe's emulator and starts the game in a fresh one."""
        self.session.key(self.window, "q")
        wait_for(lambda: self.text("probe.status") is not None, 5)
        self.session.end_emulators()
        # The next client may be given the same window ids: the old window has to be gone.
        wait_for(lambda: self.window not in self.session.windows(), 10, step=0.1)
        if not self._launch(argv, lambda: os.path.exists(self.path("game.started")), timeout):
            raise RuntimeError("the game did not start in the emulator")

    def probe(self, forms=KEY_FORMS):
        return probe_keys(self.session, self.window, self.path("probe.log"), forms)

    def leave_game(self, key="F1", timeout=15):
        """Presses key (F1, or Escape at a prompt) and waits for the game to end."""
        self.session.key(self.window, key)
        return bool(wait_for(lambda: os.path.exists(self.path("done")), timeout, step=0.1))

    def clean_exit(self):
        """(True, '') when the game ended with status 0 and the tty's modes as they were."""
        status = self.text("game.status")
        faults = []
        if status != "0":
            faults.append(f"exit status {status}")
        if self.text("stty.after") != self.text("stty.before-game"):
            faults.append("tty modes changed")
        return not faults, ", ".join(faults)

    def wait_still(self, name, after=0.0, settle=1.0, timeout=40):
        """Waits until after seconds have passed since the game started, then screenshots until
        the window has stayed the same (but for a blinking cursor) for settle seconds; returns
        the last one. From a fresh start the game reaches its wager prompt in about 8.5 s."""
        started = os.path.getmtime(self.path("game.started"))
        time.sleep(max(0.0, started + after - time.time()))
        deadline = time.monotonic() + timeout
        width, height = self.session.geometry(self.window)
        last = self.session.screenshot(self.window, f"{self.name}-{name}-0")
        still_since = time.monotonic()
        i = 0
        while time.monotonic() < deadline:
            time.sleep(0.5)
            i += 1
            shot = self.session.screenshot(self.window, f"{self.name}-{name}-{i % 2 + 1}")
            if not cursor_only(diff_box(last, shot), width, height):
                still_since = time.monotonic()
            os.replace(shot, last)
            if time.monotonic() - still_since >= settle:
                return last
        return last

    def shots(self, name, count=3, gap=0.35):
        paths = []
        for i in range(count):
            paths.append(self.session.screenshot(self.window, f"{self.name}-{name}-{i}"))
            time.sleep(gap)
        return paths


def cursor_only(box, width, height, cols=80, rows=25):
    """True when a difference fits in one character cell (a blinking cursor) or is none."""
    if box is None:
        return False
    count, w, h = box
    return count == 0 or (w <= width / cols + 2 and h <= height / rows + 2)


def compare_frames(before, after, width, height):
    """'same', 'same but the cursor' or 'differs (...)' for the best-matched pair of shots."""
    best = None
    for a in before:
        for b in after:
            box = diff_box(a, b)
            if box is None:
                continue
            if best is None or box[0] < best[0]:
                best = box
    if best is None:
        return "differs (window size)"
    if best[0] == 0:
        return "same"
    if cursor_only(best, width, height):
        return "same but the cursor"
    return f"differs ({best[0]} px in {best[1]}x{best[2]})"


# ---- The emulators: how each starts a command at 80 x 25 ----

def _konsole_profile(session):
    folder = os.path.join(session.env["XDG_DATA_HOME"], "konsole")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Survey.profile"), "w") as f:
        f.write("[General]\nName=Survey\nTerminalColumns=80\nTerminalRows=25\n")
    return "Survey"


def _tmux_inside(session, script):
    conf = os.path.join(session.work, "tmux.conf")
    if not os.path.exists(conf):
        with open(conf, "w") as f:
            f.write("")  # tmux as it comes: TERM=screen, the status line on
    return ["tmux", "-L", "survey-" + session.token[:8], "-f", conf, "new-session", script]


def xterm_log(run, script):
    """Where xterm logs what the program in it sends: game.xterm.log for the game's run."""
    return run.path(os.path.basename(script).replace(".sh", ".xterm.log"))


EMULATORS = {
    "xterm": {"package": "xterm", "program": "xterm",
              "argv": lambda s, script, run: ["xterm", "-geometry", "80x25", "-l", "-lf",
                                              xterm_log(run, script), "-e", script]},
    "urxvt": {"package": "rxvt-unicode", "program": "urxvt",
              "argv": lambda s, script, run: ["urxvt", "-geometry", "80x25", "-e", script]},
    "st": {"package": "stterm", "program": "stterm",
           "argv": lambda s, script, run: ["stterm", "-g", "80x25", "-e", script]},
    "mlterm": {"package": "mlterm", "program": "mlterm",
               "argv": lambda s, script, run: ["mlterm", "-g", "80x25", "-e", script]},
    "lxterminal": {"package": "lxterminal", "program": "lxterminal",
                   "argv": lambda s, script, run: ["lxterminal", "--geometry=80x25",
                                                   "-e", script]},
    "xfce4-terminal": {"package": "xfce4-terminal", "program": "xfce4-terminal",
                       "argv": lambda s, script, run: ["xfce4-terminal", "--disable-server",
                                                       "--geometry=80x25", "-x", script]},
    "gnome-terminal": {"package": "gnome-terminal", "program": "gnome-terminal",
                       "argv": lambda s, script, run: ["gnome-terminal", "--wait",
                                                       "--geometry=80x25", "--", script]},
    "konsole": {"package": "konsole", "program": "konsole",
                "argv": lambda s, script, run: ["konsole", "--separate", "--nofork",
                                                "--profile", _konsole_profile(s),
                                                "-e", script]},
    "kitty": {"package": "kitty", "program": "kitty",
              "argv": lambda s, script, run: ["kitty", "-o", "initial_window_width=80c",
                                              "-o", "initial_window_height=25c",
                                              "-o", "remember_window_size=no", script]},
    "alacritty": {"package": "alacritty", "program": "alacritty",
                  "argv": lambda s, script, run: ["alacritty", "-o",
                                                  "window.dimensions.columns=80", "-o",
                                                  "window.dimensions.lines=25", "-e", script]},
    "screen in xterm": {"package": "screen", "program": "screen",
                        "argv": lambda s, script, run: ["xterm", "-geometry", "80x25", "-e",
                                                        "screen", "-S",
                                                        "survey-" + s.token[:8], script]},
    "tmux in xterm": {"package": "tmux", "program": "tmux",
                      "argv": lambda s, script, run: ["xterm", "-geometry", "80x26", "-e",
                                                      *_tmux_inside(s, script)]},
}


# ---- Each emulator's own setting that gives F1 and F10 back to the program ----
# GNOME Terminal keeps its own in dconf, a service on the session's bus that runs with the
# session's home; the others read files in the launch's own folders.

def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def _gnome_off(session, env):
    schema = "org.gnome.Terminal.Legacy.Settings"
    _run(["gsettings", "set", schema, "menu-accelerator-enabled", "false"], session.env)
    value = _run(["gsettings", "get", schema, "menu-accelerator-enabled"], session.env).strip()
    if value != "false":
        raise RuntimeError(f"gsettings kept menu-accelerator-enabled {value}")


def _xfce_off(session, env):
    _write(os.path.join(env["XDG_CONFIG_HOME"], "xfce4", "terminal", "terminalrc"),
           "[Configuration]\nShortcutsNoMenukey=TRUE\nShortcutsNoHelpkey=TRUE\n")


def _lxterminal_off(session, env):
    _write(os.path.join(env["XDG_CONFIG_HOME"], "lxterminal", "lxterminal.conf"),
           "[general]\ndisablef10=true\n")


def _kitty_off(session, env):
    _write(os.path.join(env["XDG_CONFIG_HOME"], "kitty", "kitty.conf"),
           "map kitty_mod+f1 no_op\nmap kitty_mod+f10 no_op\n")


def _mlterm_off(session, env):
    _write(os.path.join(env["HOME"], ".mlterm", "key"),
           "UNUSED=OPEN_SCREEN\nUNUSED=HSPLIT_SCREEN\n")


SHORTCUTS_OFF = {
    "gnome-terminal": ("gsettings set org.gnome.Terminal.Legacy.Settings "
                       "menu-accelerator-enabled false", _gnome_off),
    "xfce4-terminal": ("ShortcutsNoMenukey=TRUE, ShortcutsNoHelpkey=TRUE in terminalrc",
                       _xfce_off),
    "lxterminal": ("disablef10=true in lxterminal.conf", _lxterminal_off),
    "kitty": ("map kitty_mod+f1 no_op, map kitty_mod+f10 no_op in kitty.conf", _kitty_off),
    "mlterm": ("UNUSED=OPEN_SCREEN, UNUSED=HSPLIT_SCREEN in ~/.mlterm/key", _mlterm_off),
}


def package_version(package):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                              capture_output=True, text=True, timeout=10).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        return ""


# ---- The desktops: each one's window manager with the key bindings it comes with ----
# xfwm4 takes its shortcuts from xfconf (the channel xfce4-keyboard-shortcuts, whose defaults
# are libxfce4ui's file in /etc/xdg), mutter from the GSettings schema
# org.gnome.desktop.wm.keybindings, Openbox from rc.xml (LXDE's own under /etc/xdg/openbox/LXDE).
# Each is given the setting of the README's advice when freed.

XFWM4_KEYS = ["<Primary>F1", "<Primary>F10", "<Alt>F10"]
MUTTER_KEYS = ["toggle-maximized", "panel-main-menu"]
LXDE_RC = "/etc/xdg/openbox/LXDE/rc.xml"


def _xfwm4_free(session):
    for key in XFWM4_KEYS:
        _run(["xfconf-query", "-c", "xfce4-keyboard-shortcuts", "-p", f"/xfwm4/custom/{key}",
              "-r"], session.env)


def _mutter_free(session, env):
    for key in MUTTER_KEYS:
        _run(["gsettings", "set", "org.gnome.desktop.wm.keybindings", key, "[]"],
             {**env, "GSETTINGS_BACKEND": "keyfile"})


def _openbox_argv(session, freed):
    stock = LXDE_RC if os.path.exists(LXDE_RC) else "/etc/xdg/openbox/rc.xml"
    path = stock
    if freed:
        # LXDE's Alt+F1 (its panel's menu) taken out, the rest as it comes.
        import re
        with open(stock) as f:
            text = re.sub(r'\s*<keybind key="A-F1">.*?</keybind>', "", f.read(), flags=re.S)
        path = os.path.join(session.work, "openbox-freed.xml")
        _write(path, text)
    return ["openbox", "--sm-disable", "--config-file", path]


DESKTOPS = {
    "Xfce": {"package": "xfwm4", "program": "xfwm4", "terminal": "xfce4-terminal",
             "argv": lambda s, freed: ["xfwm4", "--compositor=off", "--sm-client-disable"],
             "after_start": _xfwm4_free,
             "setting": " ".join(f"xfconf-query -c xfce4-keyboard-shortcuts -p "
                                 f"'/xfwm4/custom/{k}' -r;" for k in XFWM4_KEYS)},
    "GNOME": {"package": "mutter", "program": "mutter", "terminal": "gnome-terminal",
              "argv": lambda s, freed: ["mutter", "--x11", "--replace", "--sm-disable"],
              "prepare": _mutter_free,
              "setting": " ".join(f"gsettings set org.gnome.desktop.wm.keybindings {k} '[]';"
                                  for k in MUTTER_KEYS)},
    "LXDE": {"package": "openbox", "program": "openbox", "terminal": "lxterminal",
             "argv": _openbox_argv,
             "setting": 'the <keybind key="A-F1"> block out of ~/.config/openbox/lxde-rc.xml'},
}
