#!/usr/bin/python3
"""The screen a well-kept terminal emulator (pyte) draws from a byte stream.

reference_screen.py STREAM STOPS prints, as JSON, the screen at every byte
offset of STOPS (its first line "rows columns", then one offset a line):
each row as text of exactly `columns` cells, and the cursor. The emulator
gets the terminal the stream was written for: a line feed also returns to
the first column (the pty's output translation does it for programs), the
alternate screen (private mode 1049: the normal screen and cursor saved, a
blank screen with the cursor at its top left) and REP (CSI b), which pyte
lacks.
"""
import json
import sys

import pyte
from pyte import modes


class Screen(pyte.Screen):
    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.set_mode(modes.LNM)
        self.primary = None
        self.last_drawn = None

    def draw(self, data):
        super().draw(data)
        if data:
            self.last_drawn = data[-1]

    def repeat(self, count=None):
        if self.last_drawn is not None:
            self.draw(self.last_drawn * min(count or 1, self.columns))

    def set_mode(self, *values, **kwargs):
        if kwargs.get("private") and 1049 in values:
            if self.primary is None:
                self.primary = ({y: dict(self.buffer[y]) for y in range(self.lines)},
                                (self.cursor.x, self.cursor.y))
                self.erase_in_display(2)
                self.cursor.x, self.cursor.y = 0, 0
            values = tuple(v for v in values if v != 1049)
        super().set_mode(*values, **kwargs)

    def reset_mode(self, *values, **kwargs):
        if kwargs.get("private") and 1049 in values:
            if self.primary is not None:
                saved, (x, y) = self.primary
                self.primary = None
                self.erase_in_display(2)
                for row, cells in saved.items():
                    self.buffer[row].update(cells)
                self.cursor.x, self.cursor.y = x, y
            values = tuple(v for v in values if v != 1049)
        super().reset_mode(*values, **kwargs)


class Stream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, b="repeat")
    events = pyte.ByteStream.events | {"repeat"}


def main():
    stream_path, stops_path = sys.argv[1], sys.argv[2]
    with open(stops_path) as stops_file:
        rows, columns = (int(value) for value in stops_file.readline().split())
        stops = [int(line) for line in stops_file if line.strip()]
    with open(stream_path, "rb") as stream_file:
        data = stream_file.read()
    screen = Screen(columns, rows)
    stream = Stream(screen)
    screens = []
    at = 0
    for stop in stops:
        stream.feed(data[at:stop])
        at = stop
        screens.append({"rows": list(screen.display), "cursor": [screen.cursor.y, screen.cursor.x]})
    json.dump(screens, sys.stdout)


if __name__ == "__main__":
    main()
