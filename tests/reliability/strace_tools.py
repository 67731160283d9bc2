"""Reading strace's output: one system call a line, its arguments split and its strings decoded,
and the calls of the driver's operation picked out from between its two edge look-ups."""
import re

LINE = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\w+)(?:\s+(\w+))?(.*)$")
BEGIN_MARK = "/dealerduel-driver:begin"
END_MARK = "/dealerduel-driver:end"
# The calls whose path argument marks the edges: access() or its *at forms.
MARK_CALLS = ("access", "faccessat", "faccessat2")
ESCAPES = {"n": 0x0A, "r": 0x0D, "t": 0x09, "v": 0x0B, "f": 0x0C, '"': 0x22, "\\": 0x5C}


class Call:
    def __init__(self, index, name, args, result, error, rest):
        self.index = index
        self.name = name
        self.args = args
        self.result = result  # an int, or the text strace gave ("?")
        self.error = error  # "ENOENT" and so on, or None
        self.injected = "(INJECTED)" in rest

    def string(self, n):
        return decode(self.args[n])

    def __repr__(self):
        return f"{self.name}({', '.join(self.args)}) = {self.result}"


def split_args(text):
    """The top-level arguments: commas inside strings, [] and {} do not split."""
    args, depth, current, i = [], 0, [], 0
    while i < len(text):
        c = text[i]
        if c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "[{(":
            depth += 1
        elif c in "]})":
            depth -= 1
        elif c == "," and depth == 0:
            args.append("".join(current).strip())
            current = []
            i += 1
            continue
        current.append(c)
        i += 1
    if current:
        args.append("".join(current).strip())
    return args


def decode(arg):
    """The bytes of a quoted strace string, in any of its escapes."""
    if not arg.startswith('"'):
        raise ValueError(f"not a string: {arg}")
    body = arg[1:arg.rindex('"')]
    out, i = bytearray(), 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        elif e in ESCAPES:
            out.append(ESCAPES[e])
            i += 2
        else:
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8))
            i += 1 + len(m.group(0))
    return bytes(out)


def parse(log_text):
    calls = []
    for line in log_text.splitlines():
        m = LINE.match(line)
        if not m:
            continue  # "+++ exited" and signal lines
        name, args, result, error, rest = m.groups()
        try:
            value = int(result, 0)
        except ValueError:
            value = result
        calls.append(Call(len(calls), name, split_args(args), value, error, rest))
    return calls


def is_mark(call, mark):
    if call.name not in MARK_CALLS:
        return False
    path_arg = call.args[0] if call.name == "access" else call.args[1]
    return path_arg.startswith('"') and decode(path_arg) == mark.encode()


def window(calls):
    """The calls between the edge look-ups (to the end of the trace when the operation failed
    before its end)."""
    begin = next((c.index for c in calls if is_mark(c, BEGIN_MARK)), None)
    if begin is None:
        return []
    end = next((c.index for c in calls[begin + 1:] if is_mark(c, END_MARK)), len(calls))
    return calls[begin + 1:end]
