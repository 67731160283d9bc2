"""Compares two screens captured with `tmux capture-pane -e -p` cell by cell: the character,
its ink, its background and its attributes (bold, dim, italic, underline, blink, reverse, ...),
as the SGR sequences of the capture set them.

A blank cell shows only its background (with reverse, its ink and whether that is bold), and
underline or strike-through where set: its ink and bold are not seen, and differ with how curses
reached it (a cell the terminal cleared has the default ink), so only what shows is compared.

Usage: cells.py FIRST SECOND   exit status 0 when they show the same, else 1 with the first
                               differing cells listed
       cells.py --plain SCREEN  exit status 0 when every cell is in the terminal's own ink on
                               its own background with no attribute, else 1 with the first
                               other cells listed"""
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?>=]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|.)")


def apply_sgr(params, style):
    fg, bg, attrs = style
    attrs = set(attrs)
    codes = params.split(";") if params else ["0"]
    i = 0
    while i < len(codes):
        n = int(codes[i].split(":")[0] or 0)
        if n == 0:
            fg, bg, attrs = "default", "default", set()
        elif 1 <= n <= 9:
            attrs.add(n)
        elif n == 22:
            attrs -= {1, 2}
        elif 23 <= n <= 29:
            attrs.discard(n - 20)
        elif 30 <= n <= 37 or 90 <= n <= 97:
            fg = str(n)
        elif n == 39:
            fg = "default"
        elif 40 <= n <= 47 or 100 <= n <= 107:
            bg = str(n)
        elif n == 49:
            bg = "default"
        elif n in (38, 48):
            # 38;5;N or 38;2;R;G;B (and the same for 48)
            width = 3 if i + 1 < len(codes) and codes[i + 1] == "5" else 5
            value = ";".join(codes[i : i + width])
            i += width - 1
            if n == 38:
                fg = value
            else:
                bg = value
        i += 1
    return fg, bg, frozenset(attrs)


def cells(text):
    """The screen as rows of (character, ink, background, attributes)."""
    rows = []
    # The capture sends only changes of style, and a row goes on in the style the row before it
    # ended in.
    style = ("default", "default", frozenset())
    for line in text.split("\n"):
        row, i = [], 0
        while i < len(line):
            if line[i] == "\x1b":
                m = SGR.match(line, i)
                if m:
                    style = apply_sgr(m.group(1), style)
                    i = m.end()
                    continue
                m = OTHER_ESCAPE.match(line, i)
                i = m.end() if m else i + 1
                continue
            row.append((line[i],) + style)
            i += 1
        rows.append(row)
    return rows


def seen(cell):
    ch, fg, bg, attrs = cell
    if ch != " ":
        return cell
    marks = frozenset(attrs & {4, 9})
    if 7 in attrs:
        return (" ", "reverse", fg, 1 in attrs, marks)
    return (" ", bg, marks)


def plain(path):
    with open(path, encoding="utf-8") as f:
        screen = cells(f.read())
    other = [
        (r + 1, c + 1, cell)
        for r, row in enumerate(screen)
        for c, cell in enumerate(row)
        if cell[1:] != ("default", "default", frozenset())
    ]
    if not other:
        return 0
    print(f"{len(other)} cells are not in the terminal's own colours; the first:")
    for r, c, cell in other[:8]:
        print(f"  row {r} column {c}: {describe(cell)}")
    return 1


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--plain":
        return plain(sys.argv[2])
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        first = cells(f.read())
    with open(sys.argv[2], encoding="utf-8") as f:
        second = cells(f.read())
    blank = (" ", "default", "default", frozenset())
    differ = []
    for r in range(max(len(first), len(second))):
        a = first[r] if r < len(first) else []
        b = second[r] if r < len(second) else []
        for c in range(max(len(a), len(b))):
            x = a[c] if c < len(a) else blank
            y = b[c] if c < len(b) else blank
            if seen(x) != seen(y):
                differ.append((r + 1, c + 1, x, y))
    if not differ:
        return 0
    print(f"{len(differ)} cells differ; the first:")
    for r, c, x, y in differ[:8]:
        print(f"  row {r} column {c}: {describe(x)}  then  {describe(y)}")
    return 1


def describe(cell):
    ch, fg, bg, attrs = cell
    names = {1: "bold", 2: "dim", 3: "italic", 4: "underline", 5: "blink", 7: "reverse",
             8: "hidden", 9: "strike"}
    marks = ",".join(names[a] for a in sorted(attrs)) or "plain"
    return f"'{ch}' ink {fg} on {bg} {marks}"


if __name__ == "__main__":
    sys.exit(main())
