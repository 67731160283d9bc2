#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/), as committed.

Run it again only to change the seeds; the fuzzers copy the corpus before they add to it.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
ESC = b"\x1b"


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# Numbers: every form a wager or line 2 of the balance file can take.
numbers = {
    "integer": b"250",
    "padded-negative-decimal": b" -37.5 ",
    "point-first": b".5",
    "d-exponent": b"1D+16",
    "e-exponent-negative": b"-1.5e-17",
    "blanks-inside": b" 1 2 3 . 4 5 D - 3",
    "largest-double": b"1.797693134862316D+308",
    "overflow": b"1e400",
    "smallest-denormal": b"4.940656458412465D-324",
    "underflow": b"1e-400",
    "hex-constant": b"&HFFFFFFFF",
    "octal-constants": b"&O777",
    "bare-octal": b"&777",
    "halfway-long-digits": b"1.00000000000000011102230246251565404236316680908203125",
    "halfway-then-a-far-digit": b"1.00000000000000011102230246251565404236316680908203125"
    + b"0" * 800 + b"1",
    "seventeen-digit-tie": b"4503599627370495.5",
    "just-below-1e16": b"9999999999999999.5",
    "type-mark-after": b"12#",
    "sign-only": b"-",
    "negative-zero": b"-0",
    "bits-of-one-third": (0x3FD5555555555555).to_bytes(8, "little"),
    "power-of-two-written-below-itself": b"7.291122019556398D-304",
}
for name, data in numbers.items():
    write("numbers", name, data)

# Balance files: what the game writes, what a crashed run leaves, and what an editor makes.
FIRST = b"Edit the value of Balance# at the cost of your relationship with your PC!!!."
MARKERS = b"BAD NEWS!!!!!!!!!!!\r\nTHAT LAST POKER GAME WAS TERMINATED UNNATURALLY.\r\n"


def clean(number, end=b"\r\n"):
    return FIRST + end + b"Balance# = " + number + end + end


balance = {
    "clean-exit": clean(b"250 "),
    "clean-exit-negative": clean(b"-37.5 "),
    "clean-exit-d-exponent": clean(b" 1.234567890123457D+17 "),
    "crashed-once": clean(b"100 ") + MARKERS,
    "crashed-a-thousand-times": clean(b"100 ") + MARKERS * 1000,
    "only-markers": MARKERS * 3,
    "lf-line-ends": clean(b"42 ", b"\n"),
    "cr-line-ends": clean(b"42 ", b"\r"),
    "lf-cr-mixed": FIRST + b"\n\rBalance# = 7 \r\r\n",
    "end-of-file-byte-in-line-2": FIRST + b"\r\nBalance# = 12\x1a34\r\n",
    "end-of-file-byte-in-line-1": b"Edit\x1a\r\nBalance# = 5\r\n",
    "nul-bytes": FIRST + b"\r\nBalance#\x00= \x005\x00\r\n",
    "huge-first-line": b"z" * 20000 + b"\r\nBalance# = 43 \r\n",
    "huge-second-line": FIRST + b"\r\nBalance# = 9" + b"9" * 20000 + b"\r\n",
    "number-past-character-31": FIRST + b"\r\nBalance# =                     5\r\n",
    "one-line": FIRST,
    "empty": b"",
}
for name, data in balance.items():
    write("balance", name, data)


# Key decoder: [options] [number of piece bytes] [piece bytes] [terminal bytes].
def keys(data, pieces=b"", shifted_as_f11=False):
    return bytes([1 if shifted_as_f11 else 0, len(pieces)]) + pieces + data


BYTE_AT_A_TIME = b"\x01"
PAUSE_AFTER_EACH = b"\x81"

xterm = (
    ESC + b"OP" + ESC + b"OQ" + ESC + b"OR" + ESC + b"OS"
    + b"".join(ESC + b"[" + n + b"~" for n in (b"15", b"17", b"18", b"19", b"20", b"21", b"23", b"24"))
)
xterm_modified = ESC + b"[1;2P" + ESC + b"[1;5Q" + ESC + b"[15;2~" + ESC + b"[21;5~" + ESC + b"O2P"
xterm_cursor = b"".join(ESC + b"[" + c for c in (b"A", b"B", b"C", b"D", b"H", b"F", b"2~", b"3~", b"5~", b"6~"))
rxvt = (
    b"".join(ESC + b"[" + n + b"~" for n in (b"11", b"12", b"13", b"14", b"15", b"23", b"24", b"25", b"34"))
    + ESC + b"[11^" + ESC + b"[23$" + ESC + b"[11@" + ESC + b"[a" + ESC + b"Od" + ESC + b"[7~" + ESC + b"[8~"
)
linux = (
    ESC + b"[[A" + ESC + b"[[B" + ESC + b"[[C" + ESC + b"[[D" + ESC + b"[[E"
    + ESC + b"[17~" + ESC + b"[21~" + ESC + b"[23~" + ESC + b"[34~" + ESC + b"[1~" + ESC + b"[4~"
)
keypad = b"".join(ESC + b"O" + bytes([c]) for c in b"pqrstuvwxyjklmnoXM")
typing = b"250\r" + b"h" + b"\x7f" + b"\x08" + b"\n" + b"\t" + ESC + b"[Z"

write("keydecoder", "xterm-function-keys", keys(xterm))
write("keydecoder", "xterm-function-keys-byte-at-a-time", keys(xterm, BYTE_AT_A_TIME))
write("keydecoder", "xterm-modified-function-keys", keys(xterm_modified))
write("keydecoder", "xterm-cursor-keys-in-pieces", keys(xterm_cursor, b"\x03\x05\x00\x02"))
write("keydecoder", "rxvt-function-keys", keys(rxvt, shifted_as_f11=True))
write("keydecoder", "linux-console-function-keys", keys(linux, b"\x02\x07", shifted_as_f11=True))
write("keydecoder", "keypad-application-mode", keys(keypad))
write("keydecoder", "typing-a-wager", keys(typing, b"\x01\x04"))
write("keydecoder", "lone-escapes-with-pauses", keys(ESC + ESC + ESC + b"[A" + ESC, PAUSE_AFTER_EACH))
write("keydecoder", "alt-before-sequence", keys(ESC + ESC + b"[A" + ESC + ESC + b"OP" + ESC + b"x"))
write("keydecoder", "utf8-and-alt-utf8", keys("é€😀".encode() + ESC + "é".encode() + b"\xc3(\xe0\x80"))
write("keydecoder", "mouse-report-and-paste", keys(ESC + b"[M !!" + ESC + b"[200~pasted" + ESC + b"[201~"))
write("keydecoder", "unknown-and-private", keys(ESC + b"[?1;2c" + ESC + b"[1:2A" + ESC + b"[99~" + ESC + b"O z"))
write("keydecoder", "overlong-sequence", keys(ESC + b"[" + b"1;" * 40 + b"~" + b"a"))
write("keydecoder", "sequence-cut-by-control", keys(ESC + b"[1\x01" + ESC + b"O\x0d" + ESC + b"[[\x7f"))
write("keydecoder", "alt-and-ctrl-keys", keys(
    ESC + b"[1;5D" + ESC + b"[1;3D" + ESC + b"[1;2D" + ESC + b"Od" + ESC + ESC + b"[D" + ESC + b"[d"
    + ESC + b"h" + ESC + b"1" + ESC + b"\x7f" + ESC + b"\x08" + ESC + b"\r" + ESC + b" " + ESC + b"[7^"
    + ESC + b"O", b"\x06\x86"))

# Hand logs: lines the game writes, older ones, and what a log from someone else or a full disk
# holds.
ROUND = b"wager=10 main=TS,9D main-play=stand dealer=TH,7C main-result=win:+10"


def won(n, balance, result=b"win:+10"):
    return b"round=%d " % n + ROUND.replace(b"win:+10", result) + b" balance=" + balance


handlog = {
    "coach-line": b"round=2 wager=25 main=8C,9H,2H main-play=hit,stand dealer=3S,2D,7C,AD,5S "
    b"main-result=win:+25 balance=15 main-values=stand:-0.1046/hit:-0.5115/double:-1.0231,"
    b"stand:+0.4407/hit:-0.7543 main-cost=10.17,0 round-value=+0.0341 "
    b"time=2026-12-25T13:04:05+01:00\n",
    "split-insurance-unknowns": b"round=7 wager=10 main=8S,TD main-play=split,stand split=8D,TC "
    b"split-play=stand dealer=AS,9H insurance=lost:-5 main-result=loss:-10 split-result=win:+10 "
    b"balance=995 main-values=? split-values=stand:0.1 insurance-values=take:-0.1/decline:0 "
    b"insurance-cost=? round-value=nan time=?\r\n" + won(8, b"1005") + b"\n",
    "old-lines": won(1, b"1010") + b"\n" + won(2, b"1020") + b"\n\n" + won(3, b"1030") + b"\n",
    "terminal-escapes": b"round=" + ESC + b"]0;title\x07\nwager=" + ESC + b"[2J\nmain=" + ESC
    + b"]52;c;cm0K\x07\ndealer=\xc2\x9b2J\nbalance=\x9b31m\x7f\n" + won(6, b"10") + b"\n",
    "balances-past-2-to-53": won(1, b"9007199254740992") + b"\n" + won(2, b"9007199254740996")
    + b"\n",
    "largest-figures": won(1, b"1e308", b"win:+2e100") + b"\n" + won(2, b"-1e308", b"win:+1.7e308")
    + b"\n" + won(3, b"1.7976931348623157e308", b"win:+1.7e308") + b"\n",
    "left-unsettled": won(1, b"1010") + b"\nround=2 wager=10 main=8S,3D,KS main-play=split,double "
    b"split=8H,9C split-play=- dealer=AC,TD insurance=lost:-5 main-result=left split-result=left "
    b"balance=1005 time=?\n",
    "cut-last-line": won(1, b"1005") + b"\n" + won(2, b"1"),
    "junk": b"VELMOR balance file\n 1000 \n\x1a",
    "lines-past-the-bound": won(1, b"10") + b" " * 4000 + b"\n" + b"x" * 5000 + b"\n" + won(2, b"20")
    + b" " * 4096 + b"\n" + won(3, b"30"),
}
for name, data in handlog.items():
    write("handlog", name, data)

crashes = HERE / "crashes"
for target in ("numbers", "balance", "keydecoder", "handlog"):
    folder = crashes / target
    folder.mkdir(parents=True, exist_ok=True)
    readme = folder / "README.md"
    if not readme.exists():
        readme.write_text(
            "Inputs that once crashed fuzz_%s (libFuzzer's crash-*, timeout-*, oom-* and leak-*\n"
            "files), kept for good: CTest replays each of them in every build (fuzz_replay_%s).\n"
            % (target, target)
        )
