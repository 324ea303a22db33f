"""A project window, and where its parts are on screen.

Places are found from pixels, as a person finds them: the editor is the
large area of one background colour around a point in the editor column.
"""

from . import waits
from .desktop import Rect, Window, hex_colour

# Where the editor column's background lies in a project window at its
# default size: half way across, three fifths down (below a short file's
# last line, above the results dock).
EDITOR_SEED = (0.5, 0.6)

# An editor shows text when this many pixels of its upper part stand out
# from its background.
TEXT_PIXELS = 150
TEXT_CONTRAST = 60
# Another file's text: this share of the editor's upper part differs.
OTHER_TEXT = 0.01


class EditorArea:
    """The editor's text area on screen and its background colour."""

    def __init__(self, rect, background):
        self.rect = rect
        self.background = background

    def __repr__(self):
        return f"<EditorArea {tuple(self.rect)} {hex_colour(self.background)}>"


# Rows without ink inside one line of text, at most.
GLYPH_GAP = 5
# The part of the web editor's gutter left of the code that holds the line numbers.
GUTTER_WIDTH = 34


def text_rows(shot, rect, background):
    """The (top, bottom) screen rows of each line of text drawn in `rect` on `background`.

    A glyph's strokes may leave a row or two without ink (the bars of a
    "5"): runs of ink closer than a line's gap are one line.
    """
    inked = (shot.distance(rect, hex_colour(background)) > TEXT_CONTRAST).any(axis=1)
    rows, start = [], None
    for offset, ink in enumerate(list(inked) + [False]):
        if ink and start is None:
            start = offset
        elif not ink and start is not None:
            top, bottom = rect.y + start, rect.y + offset - 1
            if rows and top - rows[-1][1] <= GLYPH_GAP:
                top = rows.pop()[0]
            rows.append((top, bottom))
            start = None
    return rows


# Places in a project window at its default size, from the window's right
# and bottom edges: the status strip's task menu button (the hammer), and a
# line of the results dock's text (its output, or the hint before any).
STATUS_STRIP_TASKS = (-153, -58)
RESULTS_TEXT = (335, -205, 420, 40)
# The results dock's Terminal button and the area its text is drawn in; the
# editor tab bar.
RESULTS_TERMINAL_BUTTON = (532, 505)
RESULTS_AREA = (330, 530, 420, 140)
TAB_BAR = (295, 77, 440, 16)


class ProjectWindow(Window):
    def show_terminal(self):
        """Shows the terminal in the results dock, waits for the shell's prompt and clicks into it.

        Returns the screen rectangle of the terminal's text.
        """
        from . import input as xinput

        area = self.rect(*RESULTS_AREA)
        before = self.desktop.shot(area)
        xinput.click(self.desktop, *self.point(*RESULTS_TERMINAL_BUTTON))
        # Off the button, whose tooltip would otherwise show inside the area:
        # the wait below would end on it, and the click into the area land on it.
        xinput.move(self.desktop, *area.center)
        # The prompt's line: the shell started and drew it.
        self.desktop.wait_changed(area, before, "the shell's prompt in the terminal", share=0.01)
        xinput.click(self.desktop, *area.center)
        return area

    def wait_typed_into(self, rect, text, what, elsewhere=()):
        """Types `text` and waits until it shows in `rect` (its pixels change) or in one of
        the rectangles `elsewhere`, which fails: the keys went to the wrong place."""
        from . import input as xinput

        before = self.desktop.shot()
        xinput.type_text(self.desktop, text)
        places = [rect, *elsewhere]
        changed = lambda shot: [self.desktop.changed_share(place, before, shot) >= 0.002 for place in places]  # noqa: E731
        shot = self.desktop.wait_pixels(None, lambda shot: any(changed(shot)), what,
                                        describe=lambda shot: f"nothing changed in {[tuple(p) for p in places]}")
        moved = [tuple(place) for place, flag in zip(places, changed(shot)) if flag]
        assert moved[:1] == [tuple(rect)] and len(moved) == 1, f"{what}: the keys changed {moved}, not {tuple(rect)}"
        return shot

    def find_editor(self, shot=None, seed=EDITOR_SEED):
        """The editor area around `seed`, or None when nothing editor-sized is there."""
        shot = shot or self.shot()
        point = self.point(*seed)
        background = shot.pixel(*point)
        rect = shot.area_around(point)
        if rect.width < 250 or rect.height < 150:
            return None
        return EditorArea(rect, background)

    def editor_shows_text(self, shot=None, seed=EDITOR_SEED):
        """The editor area when the editor shows text in its upper part, else None."""
        shot = shot or self.shot()
        editor = self.find_editor(shot, seed)
        if editor is None:
            return None
        upper = editor.rect.part(0, 0, 1, 0.4)
        return editor if shot.count_unlike(upper, editor.background, TEXT_CONTRAST) >= TEXT_PIXELS else None

    def wait_editor_text(self, what="the editor to show the file's text", seconds=None, seed=EDITOR_SEED,
                         unlike=None, replacing=None):
        """Waits until the editor shows text in the same place twice running; returns its area.

        Twice: while the window lays itself out and the page applies its
        theme, the area moves and changes colour. `unlike`, an area seen
        before a change (another engine, another theme), is not taken: the
        change may come a few frames after the input that asked for it.
        `replacing`, a screenshot of the editor showing another file, is
        not taken either: the text must differ from it (the file asked for
        is open, not the one before it).
        """
        latest = {"found": None}

        def other_text(found, shot):
            upper = found.rect.part(0, 0, 1, 0.4)
            return replacing is None or self.desktop.changed_share(upper, replacing, shot) >= OTHER_TEXT

        def check():
            latest["shot"] = self.shot()
            found = self.editor_shows_text(latest["shot"], seed)
            previous, latest["found"] = latest["found"], found
            if found and previous and (found.rect, found.background) == (previous.rect, previous.background):
                if unlike is None or (found.rect, found.background) != (unlike.rect, unlike.background):
                    return found if other_text(found, latest["shot"]) else None
            return None

        def describe():
            shot = latest["shot"]
            editor = self.find_editor(shot, seed)
            if editor is None:
                return f"no editor-sized area at {seed}; colour there {hex_colour(shot.pixel(*self.point(*seed)))}"
            upper = editor.rect.part(0, 0, 1, 0.4)
            seen = f"{editor}, {shot.count_unlike(upper, editor.background, TEXT_CONTRAST)} text pixels in its upper part"
            if replacing is not None:
                seen += f", {self.desktop.changed_share(upper, replacing, shot):.1%} of it unlike the file before"
            return seen + (f", as before the change ({unlike})" if unlike is not None else "")

        return waits.wait_until(check, what, seconds, last=describe)

    def wait_line_number(self, editor, code_row, what, seed=EDITOR_SEED):
        """Waits until the web editor's gutter shows the number of the `code_row`th line of text
        (of the lines that hold text, counted from 0; negative from the last) and returns the
        screen point of that number: a click there toggles the line's breakpoint.

        The page may draw a number a moment after the text, and on a slow machine it may still
        lay out or colour its gutter after the text first settled, so the editor's area is found
        again in each screenshot (`editor`, the area seen before, when nothing editor-sized is there).
        """
        def number(shot):
            area = self.find_editor(shot, seed) or editor
            numbers = Rect(area.rect.x - GUTTER_WIDTH, area.rect.y, GUTTER_WIDTH - 4, area.rect.height)
            code = text_rows(shot, area.rect, area.background)
            if not -len(code) <= code_row < len(code):
                return None
            middle = (code[code_row][0] + code[code_row][1]) // 2
            gutter = text_rows(shot, numbers, shot.pixel(area.rect.x - 3, area.rect.bottom - 3))
            row = next((row for row in gutter if row[0] <= middle <= row[1]), None)
            return row and (numbers, row)

        def describe(shot):
            area = self.find_editor(shot, seed) or editor
            return f"code rows {text_rows(shot, area.rect, area.background)} in {tuple(area.rect)}"

        shot = self.desktop.wait_pixels(None, number, what, describe=describe)
        numbers, (top, bottom) = number(shot)
        return numbers.x + numbers.width // 2, (top + bottom) // 2

    def wait_editor_covered(self, editor, what, seconds=None, band=(0.05, 0.05, 0.9, 0.6), tolerance=2):
        """Waits until the editor's background no longer shows in `band` of its area (a share of
        it): something drawn above the editor covers it there. Returns the screenshot."""
        rect = editor.rect.part(*band)

        def covered(shot):
            return shot.share(rect, editor.background, tolerance) < 0.02

        def describe(shot):
            return (f"the editor's background {hex_colour(editor.background)} still over "
                    f"{shot.share(rect, editor.background, tolerance):.0%} of {tuple(rect)}")

        return self.desktop.wait_pixels(rect, covered, what, seconds, describe)
