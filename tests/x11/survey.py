#!/usr/bin/env python3
"""The game in every terminal emulator of this machine, under Xvfb: a markdown table.

    survey.py GAME KEYPROBE [--only NAME[,NAME...]] [--shots DIR] [--json FILE]
              [--shortcuts-off]

For each emulator (and GNU screen and tmux inside xterm): its version and the TERM it sets;
which forms of F1 and F10 reach the game (the key probe, which is the game's own terminal,
logs the bytes and what the game's decoder makes of them); whether the table at the wager
prompt looks the same after the window was made smaller and then as large again (screenshots of
the window, a blinking cursor aside); and whether F1 (or ESC, where no F1 form reaches the
game) leaves with status 0 and the tty's modes as they were. An emulator that is missing or
will not start is a row that says so. Run by `make survey`; a few minutes.

With --shortcuts-off, only the emulators that have a setting giving F1 and F10 back to the
program run, with that setting made first: what the README's advice brings.

With --desktops, the key probe runs instead under each desktop's window manager with the key
bindings it comes with (xfwm4 for Xfce, mutter for GNOME, Openbox with LXDE's rc.xml), in xterm
(which keeps no key for itself, so what is lost is the window manager's) and in the desktop's own
terminal; then again with the window manager's setting that frees the keys made (and the
terminal's own, from --shortcuts-off). What is typed is F1 and F10 alone and with Shift, Ctrl,
Alt and Ctrl+Shift.
"""
import argparse
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x11harness as h  # noqa: E402


def survey_one(session, name, emulator, game, probe, shortcuts_off=False):
    row = {"name": name, "version": h.package_version(emulator["package"])}
    if shutil.which(emulator["program"]) is None:
        row["error"] = "not installed"
        return row
    if name.endswith("in xterm") and shutil.which("xterm") is None:
        row["error"] = "xterm is not installed"
        return row
    run = h.Run(session, name.replace(" ", "-"), game, probe)
    if shortcuts_off:
        row["setting"], run.prepare = h.SHORTCUTS_OFF[name]
    try:
        row["term"] = run.start_probe(emulator["argv"](session, run.probe_script, run))
        results = run.probe()
        row["keys"] = {form: {"verdict": h.verdict(form, r), "bytes": h.printable(r["bytes"]),
                              "events": r["events"]} for form, r in results.items()}
        run.start_game(emulator["argv"](session, run.game_script, run))
        if run.text("stty.probe") != run.text("stty.before"):
            row["probe_modes"] = "changed"
    except RuntimeError as e:
        row["error"] = str(e)
        return row
    width, height = session.geometry(run.window)
    row["window"] = f"{width}x{height}"

    first = run.wait_still("first", after=9.0)
    row["coloured"] = round(h.coloured_share(first), 3)
    before = run.shots("before")
    session.resize(run.window, int(width * 0.6), int(height * 0.6))
    time.sleep(1.0)
    session.resize(run.window, width, height)
    time.sleep(1.5)
    after = run.shots("after")
    if row["coloured"] < 0.05:
        row["resize"] = "no table seen"
    else:
        row["resize"] = h.compare_frames(before, after, width, height)

    # F1 where a form of it reaches the game; else ESC, which leaves at the wager prompt.
    leave = next((f for f in h.KEY_FORMS if f.endswith("F1")
                  and row["keys"][f]["verdict"] == "F1"), "Escape")
    row["leave_key"] = leave
    if run.leave_game(leave):
        ok, why = run.clean_exit()
        row["exit"] = "clean" if ok else why
    else:
        row["exit"] = f"still running after {leave}"
    log = run.text("game.xterm.log") if name == "xterm" else None
    if log is not None:
        row["farewell"] = "WE SHOULD HAVE PLAYED SNAP OR SOMETHING." in log
    return row


def forms_that_reach(row, key):
    return [f for f in h.KEY_FORMS if f.split("+")[-1] == key and
            row["keys"][f]["verdict"] == key]


def cell_forms(row, key):
    forms = forms_that_reach(row, key)
    short = [f.replace("ctrl+", "Ctrl+").replace("shift+", "Shift+").replace("alt+", "Alt+")
             for f in forms]
    lost = [f for f in h.KEY_FORMS if f.split("+")[-1] == key and f not in forms]
    text = ", ".join(short) if short else "none"
    if lost and short:
        text += " (not " + ", ".join(f.replace("ctrl+", "Ctrl+").replace("shift+", "Shift+")
                                     .replace("alt+", "Alt+") for f in lost) + ")"
    return text


def markdown(rows):
    out = ["| emulator | version | TERM | F1 forms that reach the game | F10 forms that reach "
           "the game | table after a resize | exit |",
           "| --- | --- | --- | --- | --- | --- | --- |"]
    for row in rows:
        if "error" in row:
            out.append(f"| {row['name']} | {row.get('version', '')} | | | | | "
                       f"{row['error']} |")
            continue
        exit_text = row["exit"]
        if row.get("leave_key") != "F1":
            exit_text += f" ({row['leave_key']})"
        if row.get("probe_modes"):
            exit_text += "; the key probe left the tty's modes changed"
        if row.get("farewell") is not None:
            exit_text += ", farewell shown" if row["farewell"] else ", NO farewell"
        name = row["name"] + (f" with `{row['setting']}`" if row.get("setting") else "")
        out.append(f"| {name} | {row['version']} | `{row['term']}` | "
                   f"{cell_forms(row, 'F1')} | {cell_forms(row, 'F10')} | {row['resize']} | "
                   f"{exit_text} |")
    out.append("")
    out.append("Bytes each form sent (nothing: the emulator kept the key):")
    out.append("")
    out.append("| emulator | " + " | ".join(h.KEY_FORMS) + " |")
    out.append("| --- |" + " --- |" * len(h.KEY_FORMS))
    for row in rows:
        if "keys" not in row:
            continue
        cells = []
        for form in h.KEY_FORMS:
            k = row["keys"][form]
            cells.append(f"`{k['bytes']}`" if k["bytes"] else "nothing")
        out.append(f"| {row['name']} | " + " | ".join(cells) + " |")
    return "\n".join(out)


def survey_desktop(session, desktop, terminal, probe, freed):
    setup = h.DESKTOPS[desktop]
    row = {"desktop": desktop, "wm": setup["program"],
           "wm_version": h.package_version(setup["package"]), "terminal": terminal,
           "freed": freed}
    if shutil.which(setup["program"]) is None:
        row["error"] = f"{setup['program']} is not installed"
        return row
    emulator = h.EMULATORS[terminal]
    if shutil.which(emulator["program"]) is None:
        row["error"] = f"{terminal} is not installed"
        return row
    run = h.Run(session, f"{desktop}-{terminal}-{'freed' if freed else 'stock'}", probe, probe)
    if freed and terminal in h.SHORTCUTS_OFF:
        row["terminal_setting"], run.prepare = h.SHORTCUTS_OFF[terminal]
    try:
        session.start_wm(setup, freed)
        row["term"] = run.start_probe(emulator["argv"](session, run.probe_script, run))
        results = run.probe()
    except (RuntimeError, OSError) as e:
        row["error"] = str(e)
        return row
    row["keys"] = {form: {"verdict": h.verdict(form, r), "bytes": h.printable(r["bytes"]),
                          "events": r["events"]} for form, r in results.items()}
    return row


def desktops_markdown(rows):
    out = ["| desktop (window manager) | terminal | settings | F1 forms that reach the game | "
           "F10 forms that reach the game |", "| --- | --- | --- | --- | --- |"]
    for row in rows:
        name = f"{row['desktop']} ({row['wm']} {row['wm_version']})"
        settings = "as it comes"
        if row["freed"]:
            settings = h.DESKTOPS[row["desktop"]]["setting"]
            if row.get("terminal_setting"):
                settings += f" and {row['terminal_setting']}"
        if "error" in row:
            out.append(f"| {name} | {row['terminal']} | {settings} | {row['error']} | |")
            continue
        out.append(f"| {name} | {row['terminal']} | {settings} | {cell_forms(row, 'F1')} | "
                   f"{cell_forms(row, 'F10')} |")
    out.append("")
    out.append("Bytes each form sent (nothing: the window manager or the terminal kept the key):")
    out.append("")
    out.append("| desktop, terminal, settings | " + " | ".join(h.KEY_FORMS) + " |")
    out.append("| --- |" + " --- |" * len(h.KEY_FORMS))
    for row in rows:
        if "keys" not in row:
            continue
        cells = [f"`{row['keys'][f]['bytes']}`" if row["keys"][f]["bytes"] else "nothing"
                 for f in h.KEY_FORMS]
        out.append(f"| {row['desktop']}, {row['terminal']}, "
                   f"{'freed' if row['freed'] else 'stock'} | " + " | ".join(cells) + " |")
    return "\n".join(out)


def desktops(args):
    rows = []
    names = [n for n in h.DESKTOPS if not args.only or n in args.only.split(",")]
    try:
        with h.Session(keep=args.shots) as session:
            for name in names:
                for freed in (False, True):
                    for terminal in ("xterm", h.DESKTOPS[name]["terminal"]):
                        started = time.monotonic()
                        try:
                            row = survey_desktop(session, name, terminal, args.probe, freed)
                        except Exception as e:  # one run's trouble is its row
                            row = {"desktop": name, "wm": h.DESKTOPS[name]["program"],
                                   "wm_version": "", "terminal": terminal, "freed": freed,
                                   "error": f"{type(e).__name__}: {e}"}
                        session.end_emulators()
                        row["seconds"] = round(time.monotonic() - started, 1)
                        rows.append(row)
                        trouble = f" ({row['error']})" if "error" in row else ""
                        print(f"{name}, {terminal}, {'freed' if freed else 'stock'}: "
                              f"{row['seconds']} s{trouble}", file=sys.stderr, flush=True)
    except h.Skip as e:
        h.skip(str(e))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    print(desktops_markdown(rows))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("game")
    parser.add_argument("probe")
    parser.add_argument("--only", default="")
    parser.add_argument("--shots", default=None)
    parser.add_argument("--json", default=None)
    parser.add_argument("--shortcuts-off", action="store_true",
                        help="only the emulators with a setting that gives F1 and F10 back, "
                             "with that setting made")
    parser.add_argument("--desktops", action="store_true",
                        help="the key probe under each desktop's window manager instead")
    args = parser.parse_args()
    if args.desktops:
        desktops(args)
        return
    names = [n for n in h.EMULATORS if (not args.only or n in args.only.split(","))
             and (not args.shortcuts_off or n in h.SHORTCUTS_OFF)]
    rows = []
    try:
        with h.Session(keep=args.shots) as session:
            for name in names:
                started = time.monotonic()
                try:
                    row = survey_one(session, name, h.EMULATORS[name], args.game, args.probe,
                                     args.shortcuts_off)
                except Exception as e:  # one emulator's trouble is its row, not the survey's end
                    row = {"name": name, "version": h.package_version(
                        h.EMULATORS[name]["package"]), "error": f"{type(e).__name__}: {e}"}
                # Each emulator's processes end before the next starts.
                session.end_emulators()
                row["seconds"] = round(time.monotonic() - started, 1)
                rows.append(row)
                trouble = f" ({row['error']})" if "error" in row else ""
                print(f"{name}: {row['seconds']} s{trouble}", file=sys.stderr, flush=True)
    except h.Skip as e:
        h.skip(str(e))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    print(markdown(rows))


if __name__ == "__main__":
    main()
