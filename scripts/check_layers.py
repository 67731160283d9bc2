#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder that is not below it.

The layers, lowest first: base < rules < deck, store, screen < input < game < coach < log < sim <
cli; odds (the engine) uses base and rules alone, below coach; logline (the hand log's line)
uses base and rules alone, below log and ledger; ledger uses logline and screen, below cli;
plain (the line-by-line game) uses game and coach, below main.cpp alone;
platform uses base, screen and input only;
speech (the lines said aloud) uses base only. main.cpp, at the top, may include anything.

    scripts/check_layers.py [SRC]    (default: the src/ beside this script)
"""
import os
import re
import sys

BELOW = {
    "base": set(),
    "rules": {"base"},
    "deck": {"base", "rules"},
    "store": {"base"},
    "screen": {"base"},
    "input": {"base", "screen"},
    "game": {"base", "rules", "deck", "store", "screen", "input"},
}
# The exact engine: the rules and card values, nothing of the game's steps.
BELOW["odds"] = {"base", "rules"}
# The hand log's line, written and read: the ledger reads logs without the game or the coach.
BELOW["logline"] = {"base", "rules"}
BELOW["coach"] = BELOW["game"] | {"game", "odds"}
BELOW["log"] = BELOW["coach"] | {"coach", "logline"}
# The line-by-line game: the game's events as lines, the coach's figures on a key.
BELOW["plain"] = BELOW["coach"] | {"coach"}
BELOW["sim"] = BELOW["log"] | {"log"}
BELOW["ledger"] = BELOW["logline"] | {"logline", "screen"}
BELOW["cli"] = BELOW["sim"] | {"sim"} | BELOW["ledger"] | {"ledger"}
BELOW["platform"] = {"base", "screen", "input"}
# The lines said aloud through speech-dispatcher: libspeechd on the ground alone.
BELOW["speech"] = {"base"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    faults = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in BELOW:
            faults.append(f"{folder}/: a folder that is no layer (add it to {__file__})")
            continue
        for directory, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".hpp", ".cpp", ".h", ".cc")):
                    continue
                file = os.path.join(directory, name)
                with open(file, errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        if target != folder and target not in BELOW[folder]:
                            shown = os.path.relpath(file, src)
                            faults.append(f"{shown}:{number}: {folder}/ includes {target}/, "
                                          "which is not below it")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layer check: {len(faults)} include(s) going up or sideways", file=sys.stderr)
        return 1
    print("layer check: every include of src/ goes down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
