#!/usr/bin/env python3
"""The game in real terminal emulators under Xvfb: xterm, and LXTerminal (VTE) and urxvt where
they are there.

    terminals_test.py GAME KEYPROBE

In each emulator the key probe (the game's own terminal, logging the bytes of the tty and what
the game's decoder made of them) is sent F1 and F10, plain and with Shift, Ctrl, Alt and
Ctrl+Shift, by xdotool as a player would type them; then the real game starts in the same
window. Checked:
  - every form whose bytes reach the game is taken as its hotkey, and nothing else;
  - in xterm every form reaches the game (xterm keeps none of these keys for itself); in
    LXTerminal, which opens its menu on F10, at least one form of each does;
  - the game draws its table: a twentieth or more of the window's screenshot is in colour (the
    panel alone is a tenth), and in xterm (which logs what the game sent) the game's own bytes
    hold the frame and the panel's text;
  - F1 ends the game with status 0, the tty's modes as they were before it, and (xterm) the
    farewell after the table;
  - in urxvt, the block cursor shows at the wager prompt, and F11 does not end the game.
Exits 77 with a SKIP line when Xvfb cannot start or xterm is missing.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as h  # noqa: E402

PANEL_TEXT = "EXIT WITH <ESC> OR <F1>"
FAREWELL = "GOOD GAME???.... HA.  WE SHOULD HAVE PLAYED SNAP OR SOMETHING."
TOP_ROW = "╒" + "═" * 51 + "╤"

failed = []
passed = []


def check(name, ok, *details):
    if ok:
        passed.append(name)
        print(f"PASS: {name}")
    else:
        failed.append(name)
        print(f"FAIL: {name}")
        for d in details:
            print(f"    {d}")
    return ok


def one_emulator(session, name, game, probe, all_forms_reach):
    run = h.Run(session, name, game, probe)
    argv = h.EMULATORS[name]["argv"]
    term = run.start_probe(argv(session, run.probe_script, run))
    results = run.probe()
    lines = [f"{f}: {h.printable(r['bytes']) or 'nothing'} -> {r['events']}"
             for f, r in results.items()]
    for key in ("F1", "F10"):
        forms = [f for f in h.KEY_FORMS if f.split("+")[-1] == key]
        arrived = [f for f in forms if results[f]["bytes"]]
        wrong = [f for f in arrived if h.verdict(f, results[f]) != key]
        check(f"{name} (TERM={term}): every form of {key} that reaches the game is {key}",
              not wrong, *lines)
        if all_forms_reach:
            check(f"{name}: every form of {key} reaches the game", arrived == forms, *lines)
        else:
            check(f"{name}: some form of {key} reaches the game", bool(arrived), *lines)
    run.start_game(argv(session, run.game_script, run))
    check(f"{name}: q ends the key probe with status 0 and the tty's modes back",
          run.text("probe.status") == "0" and run.text("stty.probe") == run.text("stty.before"),
          f"status {run.text('probe.status')}, stderr: {run.text('probe.err')}")
    width, height = session.geometry(run.window)
    if name == "xterm":
        drawn = h.wait_for(lambda: PANEL_TEXT in (run.text("game.xterm.log") or ""), 15, step=0.1)
        check("xterm: the game's bytes draw the table's frame and panel",
              drawn and TOP_ROW in run.text("game.xterm.log"))
    else:
        h.wait_for(lambda: False, 2.0)
    shot = run.session.screenshot(run.window, f"{name}-table")
    coloured = h.coloured_share(shot)
    check(f"{name}: the window shows the table ({width}x{height} px, {coloured:.0%} of it in "
          "colour)", coloured >= 0.05)

    # F1 leaves at any moment; the plain key where it reaches the game.
    leave = next((f for f in h.KEY_FORMS if h.verdict(f, results[f]) == "F1"), None)
    if not check(f"{name}: a form of F1 to leave with", leave is not None):
        return
    ended = run.leave_game(leave)
    ok, why = run.clean_exit() if ended else (False, f"still running after {leave}")
    check(f"{name}: {leave} leaves with status 0 and the tty's modes back", ok, why,
          f"stderr: {run.text('game.err')}")
    if name == "xterm":
        log = run.text("game.xterm.log") or ""
        at_table = log.find(PANEL_TEXT)
        at_farewell = log.find(FAREWELL, max(at_table, 0))
        check("xterm: the farewell follows the table", 0 <= at_table < at_farewell,
              f"the last bytes: {log[-300:]!r}")


def urxvt_wager(session, game):
    """urxvt as it comes (black on white, no cursorColor): its own block cursor is drawn in its
    foreground, black, and did not show on the table; F11 sends ESC [ 23 ~, which was taken for
    Shift+F1 and left the game."""
    run = h.Run(session, "urxvt", game, game)
    # No scrollbar and no border: the window is the 80 x 25 cells and nothing else.
    run.start_game_alone(["urxvt", "+sb", "-b", "0", "-geometry", "80x25", "-e",
                          run.game_script])
    shot = run.wait_still("wager", after=9.0)
    cell = run.cell_shot(shot, 22, 62)
    share = h.coloured_share(cell)
    check(f"urxvt: the block cursor shows at the wager prompt ({share:.0%} of its cell in "
          "colour)", share >= 0.5)
    run.session.key(run.window, "F11")
    check("urxvt: F11 is refused, not taken for Shift+F1: the game goes on",
          not h.wait_for(lambda: os.path.exists(run.path("done")), 2.0, step=0.1),
          f"status {run.text('game.status')}")
    ended = run.leave_game("F1")
    ok, why = run.clean_exit() if ended else (False, "still running after F1")
    check("urxvt: F1 leaves with status 0 and the tty's modes back", ok, why)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    game, probe = sys.argv[1], sys.argv[2]
    if shutil.which("xterm") is None:
        h.skip("xterm is not installed")
    try:
        # DEALERDUEL_X11_SHOTS=DIR keeps the screenshots there.
        session = h.Session(keep=os.environ.get("DEALERDUEL_X11_SHOTS"))
    except h.Skip as e:
        h.skip(str(e))
    with session:
        try:
            one_emulator(session, "xterm", game, probe, all_forms_reach=True)
        except RuntimeError as e:
            check("xterm: the run", False, str(e))
        session.end_emulators()
        if shutil.which("lxterminal") is None:
            print("SKIP: lxterminal is not installed: the VTE terminal is not checked")
        else:
            try:
                one_emulator(session, "lxterminal", game, probe, all_forms_reach=False)
            except RuntimeError as e:
                check("lxterminal: the run", False, str(e))
        session.end_emulators()
        if shutil.which("urxvt") is None:
            print("SKIP: rxvt-unicode is not installed: its cursor and F11 are not checked")
        else:
            try:
                urxvt_wager(session, game)
            except RuntimeError as e:
                check("urxvt: the run", False, str(e))
    print(f"{len(passed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
