"""The table without colour against the same table in colour, both captured with
`tmux capture-pane -e -p` at the same prompt of the same deal: every cell's character the same,
no cell in an ink or on a ground other than the terminal's own, and what the colour told kept:
the red suits bold on the card's reverse, the black ones reverse only, the prompt's marker
reverse and blinking, the title panel reverse.

Usage: mono.py COLOUR MONO   exit status 0 when all holds, else 1 with what does not
       mono.py --pane MONO   the same screen with the coach's pane at the action prompt: no
                             cell in colour, the pane's heading and its best choice bold"""
import sys

from cells import cells, describe

RED_SUITS, BLACK_SUITS = "♥♦", "♠♣"
MARKER = "◄── PLAY"


def runs_of(screen, text):
    """The cells of every place TEXT stands on the screen."""
    found = []
    for row in screen:
        line = "".join(cell[0] for cell in row)
        at = line.find(text)
        while at >= 0:
            found.append(row[at : at + len(text)])
            at = line.find(text, at + 1)
    return found


def check(colour, mono):
    problems = []
    if len(colour) != len(mono):
        problems.append(f"{len(colour)} rows in colour, {len(mono)} without")
    for r, (a, b) in enumerate(zip(colour, mono)):
        ta = "".join(c[0] for c in a).rstrip()
        tb = "".join(c[0] for c in b).rstrip()
        if ta != tb:
            problems.append(f"row {r + 1} reads '{tb}', in colour '{ta}'")
    if not any(c[1] != "default" or c[2] != "default" for row in colour for c in row):
        problems.append("the coloured capture has no colour: the comparison shows nothing")
    problems += in_colour(mono)
    seen = {"red": 0, "black": 0}
    for r, row in enumerate(mono):
        for k, c in enumerate(row):
            if c[0] in RED_SUITS:
                seen["red"] += 1
                if not {1, 7} <= c[3]:
                    problems.append(f"a red suit at row {r + 1} column {k + 1}: {describe(c)}")
            elif c[0] in BLACK_SUITS:
                seen["black"] += 1
                if 7 not in c[3] or 1 in c[3]:
                    problems.append(f"a black suit at row {r + 1} column {k + 1}: {describe(c)}")
    for kind, n in seen.items():
        if n == 0:
            problems.append(f"no {kind} suit on the table: the deal is not the one meant")
    markers = runs_of(mono, MARKER)
    if not markers:
        problems.append("no prompt marker on the table")
    for run in markers:
        if any(not {5, 7} <= c[3] for c in run):
            problems.append("the marker is " + describe(run[0]) + ", not reverse and blinking")
    for run in runs_of(mono, "DEALERDUELMASTER"):
        if any(7 not in c[3] for c in run):
            problems.append("the title panel is " + describe(run[0]) + ", not reverse")
    return problems


def in_colour(screen):
    return [f"row {r + 1} column {k + 1} is in colour: {describe(c)}"
            for r, row in enumerate(screen) for k, c in enumerate(row)
            if c[1] != "default" or c[2] != "default"][:4]


def check_pane(mono):
    problems = in_colour(mono)
    for text in ("COACH", "◄ BEST"):
        runs = runs_of(mono, text)
        if not runs:
            problems.append(f"no '{text}' in the pane")
        for run in runs:
            if any(1 not in c[3] for c in run):
                problems.append(f"'{text}' is " + describe(run[0]) + ", not bold")
    return problems


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--pane":
        with open(sys.argv[2], encoding="utf-8") as f:
            problems = check_pane(cells(f.read()))
        for p in problems[:12]:
            print(p)
        return 1 if problems else 0
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        colour = cells(f.read())
    with open(sys.argv[2], encoding="utf-8") as f:
        mono = cells(f.read())
    problems = check(colour, mono)
    for p in problems[:12]:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
