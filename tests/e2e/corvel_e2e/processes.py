"""The processes a program started, read from /proc."""

import os


def _parents():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as file:
                stat = file.read()
        except OSError:  # ended while read
            continue
        # The name in parentheses may hold spaces; the parent follows the state.
        fields = stat[stat.rindex(b")") + 2:].split()
        parents[int(entry)] = int(fields[1])
    return parents


def command_line(pid):
    """The arguments of `pid`, or None once it has ended."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            return [part.decode(errors="replace") for part in file.read().split(b"\0") if part]
    except OSError:
        return None


def below(pid):
    """{pid: arguments} of every living process descended from `pid`."""
    parents = _parents()
    found, frontier = {}, {pid}
    while frontier:
        frontier = {child for child, parent in parents.items() if parent in frontier and child not in found}
        for child in frontier:
            arguments = command_line(child)
            if arguments:  # a zombie has none
                found[child] = arguments
    return found
