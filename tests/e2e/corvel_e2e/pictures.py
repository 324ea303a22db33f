"""Views of a project window opened as a person opens them, each kept as a docs picture once it drew itself.

A picture is taken only after the view's pixels changed where it shows, a
text only it has is there as assistive technology reads it, no tooltip of
Corvel shows and the window has settled (two screenshots alike).
"""

import dbus

from . import input as xinput
from .accessibility import Accessibility
from .waits import wait_until

# Where views show in a project window at its default size: the left
# column's upper and lower panels, the right column and the results dock,
# each below its title row.
LEFT_UPPER = (72, 100, 212, 205)
LEFT_LOWER = (72, 350, 212, 325)
RIGHT = (787, 100, 200, 500)
DOCK = (296, 522, 480, 156)
# The rails and the results dock's row of view buttons.
LEFT_RAIL = (8, 72, 50, 660)
RIGHT_RAIL = (-56, 72, 50, 620)
DOCK_BUTTONS = (296, 490, 480, 32)
# The editor column, below its tab bar, and with it.
EDITOR = (296, 100, 480, 380)
EDITOR_COLUMN = (290, 68, 490, 418)
# The left column's upper and lower panels, each with its title row.
LEFT_UPPER_PANEL = (70, 72, 217, 241)
LEFT_LOWER_PANEL = (70, 318, 217, 363)
# The right column with the right rail beside it, and a margin of the window around both.
RIGHT_SIDE = (777, 64, 283, 624)
# The project status strip above the status bar, and the status bar.
STATUS_STRIP = 34
STATUS_BAR = (0, -36, 1060, 36)
# The debugger's strip over its views: at most two rows of 28 pixels.
DEBUGGER_STRIP = 56

# The first row of the dock's Manage panel menu, Open in Window, from the menu's corner (its rows
# are drawn, not named for assistive technology).
OPEN_IN_WINDOW = (40, 10)

# The one row of a change's menu in the Commit tool window, Discard Changes…, from the menu's corner
# (its rows are drawn, not named for assistive technology).
DISCARD_ROW = (40, 12)

# The left column's dividers: below its upper panel and beside the editor column (points on them).
LOWER_DIVIDER = (150, 316)
SIDE_DIVIDER = (289, 600)

# Where the pointer rests between steps, so that no tooltip covers a picture:
# outside the window, on the desktop's background.
REST = (-10, -10)


def start(s, folder=None, helper=True, tip=False):
    """Starts Corvel on `folder` (default: the demo project) with the Tester Tickets tip dismissed
    (`tip`: shown, as a first start shows it) and waits for main.py's text in the web editor; returns
    the `Views` of its window and the editor's area.

    `helper`: as Scenario.open_project takes it."""
    if not tip:
        s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    accessibility = Accessibility(s)
    window = s.open_project(folder or s.project(), helper=helper)
    editor = window.wait_editor_text("main.py in the web editor")
    return Views(s, accessibility, window), editor


class Views:
    """Opens views of one project window and keeps its pictures."""

    def __init__(self, s, accessibility, window, title="demo"):
        self.s = s
        self.a = accessibility
        self.window = window
        self.title = title

    def top(self):
        return wait_until(lambda: self.a.window(self.title), "the project window's accessible")

    def button(self, name, place, role="push button"):
        """The enabled control `name` whose middle lies in the window's rectangle `place`."""
        area = self.window.rect(*place)

        def found():
            for node in self.a.find(self.top(), name=name, role=role, hidden_parts=False):
                x, y = self.a.extents(node).center
                if area.x <= x < area.right and area.y <= y < area.bottom and self.a.enabled(node):
                    return node
            return None

        return wait_until(found, f"the {name!r} {role} in {tuple(area)}")

    def described(self, description, role="button menu"):
        """The showing control of the window with no name of its own, known by its description (its
        tooltip), such as a button that opens a menu."""
        def found():
            for node in self.a.find(self.top(), role=role, hidden_parts=False):
                if self.a.description(node) == description:
                    return node
            return None

        return wait_until(found, f"the {role} described {description!r}")

    def button_in(self, window, name):
        """The push button `name` that lies in another window of Corvel, `window` (a question whose
        button shares its name with one of the window behind it)."""
        area = window.geometry()

        def found():
            for node in self.a.find(self.a.application(), name=name, role="push button", hidden_parts=False):
                x, y = self.a.extents(node).center
                if area.x <= x < area.right and area.y <= y < area.bottom:
                    return node
            return None

        return wait_until(found, f"the {name!r} button of {window!r}")

    def rest_pointer(self):
        """Moves the pointer off the window and waits until no tooltip of Corvel shows."""
        desktop = self.s.desktop
        place = (desktop.size[0] + REST[0], desktop.size[1] + REST[1])
        pointer = desktop.root.query_pointer()
        if (pointer.root_x, pointer.root_y) != place:  # xdotool's --sync waits for a move that never comes
            xinput.move(desktop, *place)
        self.s.desktop.wait_no_window("the tooltips to go", popup=True, wm_class="Corvel")

    def shown(self, text):
        """The showing parts of the window with `text` in their name, or the texts it shows that hold it."""
        top = self.top()
        return self.a.find(top, match=lambda name: text in name, hidden_parts=False) or \
            [content for content in self.a.contents(top) if text in content]

    def mark(self, text, what, seconds=None):
        """Waits until a showing part of the window has `text` in its name or, failing that, in the text it shows.

        `text` may be a function of the window's showing names instead, for a view
        whose own text assistive technology cannot read.
        """
        def seen():
            names = set()
            for node in self.a.find(self.top(), match=bool, hidden_parts=False):
                try:
                    names.add(self.a.name(node))
                except dbus.DBusException:  # gone since it was found (a list rebuilt)
                    continue
            return sorted(names)

        if callable(text):
            wait_until(lambda: text(seen()), what, seconds, last=seen)
        else:
            wait_until(lambda: self.shown(text), f"{what} to show {text!r}", seconds, last=seen)

    def wait_named(self, text, what):
        """Waits until a part of any window of Corvel (a dialog's too) is named `text`."""
        wait_until(lambda: self.a.names(lambda name: name == text), f"{what} to show {text!r}",
                   last=lambda: sorted(set(self.a.names(bool)))[-80:])

    def show(self, what, trigger, place, mark, share=0.02, seconds=None):
        """Does `trigger` and waits until the window's rectangle `place` changed and `mark` shows."""
        area = self.window.rect(*place)
        before = self.s.desktop.shot()
        trigger()
        self.s.desktop.wait_changed(area, before, f"the {what} drawn in {tuple(area)}", share=share, seconds=seconds)
        self.mark(mark, f"the {what}", seconds)

    def open(self, name, trigger, place, mark, share=0.02, seconds=None, beside=False):
        """Does `trigger`, waits until the window's rectangle `place` changed and `mark` shows,
        and keeps the settled window as the picture `name` (`beside`: see Scenario.picture)."""
        self.show(f"{name} view", trigger, place, mark, share, seconds)
        self.rest_pointer()
        self.keep(name, beside)

    def keep(self, name, beside=False):
        """Keeps the settled window as the picture `name`; returns its screenshot."""
        geometry = self.window.geometry()
        self.s.desktop.wait_steady(geometry, f"the window in the {name} view to settle")
        shot = self.window.shot()
        self.s.picture(name, shot, beside)
        return shot

    def wait_whole(self, names, place, what):
        """Waits until each enabled push button named in `names` lies whole within the window's
        rectangle `place`, none cut off by the edge of the view that shows it."""
        area = self.window.rect(*place)

        def boxes():
            return {name: self.a.extents(self.button(name, place)) for name in names}

        def whole():
            return all(area.x <= box.x and box.right <= area.right and area.y <= box.y and box.bottom <= area.bottom
                       for box in boxes().values())

        wait_until(whole, f"{what} whole within {tuple(area)}", last=boxes)

    def drag_left_column(self, taller=0, wider=0):
        """Drags the left column's dividers as a person gives its upper panel room: the one below it
        `taller` pixels down, the one beside the editor column `wider` pixels right; returns the upper
        panel's rectangle in the window then, with its title row, as LEFT_UPPER_PANEL is at first
        (the dividers stop where the panels beside them are at their smallest)."""
        x, y, width, height = LEFT_UPPER_PANEL
        for distance, (name, place, role), axis, divider in (
                (taller, ("Code Structure", LEFT_LOWER_PANEL, "filler"), 1, LOWER_DIVIDER),
                (wider, ("Results", DOCK_BUTTONS, "label"), 0, SIDE_DIVIDER)):
            if not distance:
                continue
            # The title of the view beyond the divider, which moves with it.
            title = self.button(name, place, role)
            before = self.a.extents(title)[axis]
            start = self.window.point(*divider)
            end = (start[0] + distance, start[1]) if axis == 0 else (start[0], start[1] + distance)
            xinput.drag(self.s.desktop, start, end)
            moved = wait_until(lambda: self.a.extents(title)[axis] - before > distance / 2 and
                               self.a.extents(title)[axis] - before, f"the {name} title dragged along")
            if axis:
                height += moved
            else:
                width += moved
        return (x, y, width, height)

    def part_around(self, name, tallest):
        """The screen rectangle of the bar or strip that holds the showing part named `name`:
        the widest of the part and its enclosing parts no taller than `tallest`."""
        def found():
            nodes = self.a.find(self.top(), name=name, hidden_parts=False)
            return nodes[0] if nodes else None

        node = wait_until(found, f"a showing part named {name!r}")
        area = self.a.extents(node)
        while True:
            node = self.a.parent(node)
            box = self.a.extents(node)
            if box.height > tallest or box.width <= 0:
                return area
            if box.width >= area.width:
                area = box

    def keep_part(self, name, area, beside=False):
        """Keeps the screen rectangle `area` of the window (a bar, a column) as the picture `name`
        once no tooltip covers it and it has settled."""
        self.rest_pointer()
        self.s.picture(name, self.s.desktop.wait_steady(area, f"the {name} part to settle"), beside)

    def keep_window(self, name, window, mark=None, beside=False):
        """Keeps another window of Corvel (a dialog, an alert) as the picture `name` once
        its parts are drawn, a part of Corvel's windows is named `mark` and it has settled."""
        if mark is not None:
            self.wait_named(mark, f"the {name} window")
        self.rest_pointer()
        area = window.geometry()
        self.s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.95, f"the {name} window's parts drawn")
        self.s.picture(name, self.s.desktop.wait_steady(area, f"the {name} window to settle"), beside)

    def open_in_window(self, name, mark):
        """Moves the results dock's shown view into a window of its own from the dock's Manage panel
        menu (Open in Window) and keeps that window as the picture `name` once its accessible parts
        show `mark`; returns the window."""
        menu = self.open_menu("the dock's Manage panel menu", self.press("Manage panel", DOCK_BUTTONS))
        detached = self.s.desktop.wait_opened(lambda: self.s.click(menu, *OPEN_IN_WINDOW),
                                              f"the {name} window", wm_class="Corvel", popup=False)
        title = detached.title

        def shows():
            top = self.a.window(title)
            return top is not None and self.a.find(top, name=mark, hidden_parts=False)

        wait_until(shows, f"the {title!r} window to show {mark!r}")
        self.keep_window(name, detached)
        return detached

    def open_menu(self, what, trigger):
        """Does `trigger` and returns the popup it opens once its rows are drawn."""
        before = self.s.desktop.shot()
        menu = self.s.desktop.wait_opened(trigger, what, popup=True, wm_class="Corvel")
        self.s.desktop.wait_changed(menu.geometry(), before, f"{what}'s rows on screen", share=0.05)
        return menu

    def ask_discard(self, name):
        """Asks, from the row menu of the change `name` in the Commit tool window shown in the left
        column's upper panel, to discard it; returns the question's window once it names the file."""
        # The row's include box: a right click on it is the row's.
        include = self.button(f"Include {name} in commit", LEFT_UPPER, role="check box")
        menu = self.open_menu(f"{name}'s row menu", lambda: self.a.click(self.s.desktop, include, button=3))
        question = self.s.desktop.wait_opened(lambda: self.s.click(menu, *DISCARD_ROW), "the Discard Changes question",
                                              wm_class="Corvel", popup=False)
        self.wait_named(f"Discard all local changes to {name}? This action cannot be undone.", "the question")
        return question

    def choose_interpreter(self, mode):
        """Sets the project's interpreter mode (its radio button's name) in Project Settings, opened
        from the rail, and saves it."""
        settings = self.s.desktop.wait_opened(self.press("Project Settings", LEFT_RAIL), "the Project Settings window",
                                              title="Corvel", wm_class="Corvel")
        self.a.click(self.s.desktop, self.control(mode, role="radio button"))
        self.a.press(self.control("Save"))
        settings.wait_closed("the Project Settings window to close once saved")
        self.window.activate()

    def go_to_file(self, name):
        """The input that opens `name` from the Go to File palette, once the palette lists it."""
        def trigger():
            self.s.keys("ctrl+shift+o")
            self.s.type(name)
            self.a.wait_palette_row(self.title, name)
            self.s.keys("Return")

        return trigger

    def press(self, name, place, role="push button"):
        return lambda: self.a.click(self.s.desktop, self.button(name, place, role))

    def control(self, name, role="push button"):
        """The showing, enabled control `name` of any window of Corvel (a dialog's, a sheet's)."""
        def found():
            for node in self.a.find(self.a.application(), name=name, role=role, hidden_parts=False):
                if self.a.showing(node) and self.a.enabled(node):
                    return node
            return None

        return wait_until(found, f"the {name!r} {role} of a window of Corvel")

    def press_control(self, name, role="push button"):
        return lambda: self.a.click(self.s.desktop, self.control(name, role))
