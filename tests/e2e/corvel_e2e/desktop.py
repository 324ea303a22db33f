"""A private desktop: an X server, a window manager and a session bus.

Each scenario gets its own: Xvfb picks a free display (-displayfd), so
scenarios run side by side. Openbox gives windows frames, focus and stacking
as a desktop does. Windows, properties and pixels are read with python-xlib;
input goes through XTest (xdotool, see input.py).
"""

import os
import select
import shutil
import subprocess
import time
from collections import namedtuple

import numpy

from PIL import Image
from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib import error as xerror

from . import waits


class Rect(namedtuple("Rect", "x y width height")):
    """A rectangle in pixels (screen coordinates unless said otherwise)."""

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    @property
    def center(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def translated(self, dx, dy):
        return Rect(self.x + dx, self.y + dy, self.width, self.height)

    def inset(self, dx, dy=None):
        dy = dx if dy is None else dy
        return Rect(self.x + dx, self.y + dy, max(0, self.width - 2 * dx), max(0, self.height - 2 * dy))

    def part(self, fx, fy, fwidth, fheight):
        """The part at fractions of this rectangle: part(0.25, 0, 0.5, 1) is its middle half across."""
        return Rect(self.x + int(self.width * fx), self.y + int(self.height * fy),
                    max(1, int(self.width * fwidth)), max(1, int(self.height * fheight)))

    def intersected(self, other):
        x, y = max(self.x, other.x), max(self.y, other.y)
        right, bottom = min(self.right, other.right), min(self.bottom, other.bottom)
        return Rect(x, y, max(0, right - x), max(0, bottom - y))

    def contains(self, other):
        return (self.x <= other.x and self.y <= other.y
                and other.right <= self.right and other.bottom <= self.bottom)


def colour_distance(a, b):
    """The largest difference of one channel between two RGB colours."""
    return max(abs(int(p) - int(q)) for p, q in zip(a[:3], b[:3]))


def hex_colour(colour):
    return "#%02x%02x%02x" % tuple(colour[:3])


def parse_colour(text):
    """'#1e2a2c' or an (r, g, b) tuple, as an (r, g, b) tuple."""
    if isinstance(text, str):
        text = text.lstrip("#")
        return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))
    return tuple(text[:3])


def _run(flags, at):
    """The first and last index of the run of true flags that holds `at`."""
    first = last = at
    while first > 0 and flags[first - 1]:
        first -= 1
    while last + 1 < len(flags) and flags[last + 1]:
        last += 1
    return first, last


class Shot:
    """A screenshot of part of the screen, with colour statistics of its regions.

    Regions and points are in screen coordinates; the shot remembers where it
    was taken from.
    """

    def __init__(self, image, origin):
        self.image = image
        self.origin = origin  # the screen point of the image's top left
        self.pixels = numpy.asarray(image, dtype=numpy.int16)  # rows, columns, RGB

    @property
    def rect(self):
        return Rect(self.origin[0], self.origin[1], self.image.width, self.image.height)

    def _slice(self, rect):
        x, y = rect.x - self.origin[0], rect.y - self.origin[1]
        return self.pixels[max(0, y):max(0, y + rect.height), max(0, x):max(0, x + rect.width)]

    def pixel(self, x, y):
        return tuple(int(v) for v in self.pixels[y - self.origin[1], x - self.origin[0]])

    def distance(self, rect, colour):
        """Per pixel of the region, the largest channel difference to `colour`."""
        return numpy.abs(self._slice(rect) - numpy.array(parse_colour(colour), dtype=numpy.int16)).max(axis=2)

    def share(self, rect, colour, tolerance=6):
        """The share of the region's pixels within `tolerance` of `colour` in every channel."""
        distance = self.distance(rect, colour)
        return float((distance <= tolerance).mean()) if distance.size else 0.0

    def count_unlike(self, rect, colour, contrast):
        """How many pixels of the region differ from `colour` by more than `contrast` in a channel."""
        return int((self.distance(rect, colour) > contrast).sum())

    def dominant(self, rect):
        """The region's most common colour and its share of the region (0 to 1)."""
        flat = self._slice(rect).reshape(-1, 3)
        if not len(flat):
            return (0, 0, 0), 0.0
        colours, counts = numpy.unique(flat, axis=0, return_counts=True)
        best = int(counts.argmax())
        return tuple(int(v) for v in colours[best]), float(counts[best]) / len(flat)

    def area_around(self, point, tolerance=3, fill=0.5):
        """The rectangle of one background colour around `point`.

        It runs along the point's row as far as that colour goes, and up and
        down over the rows where the colour covers at least `fill` of that
        span (text on the background leaves most of a row's pixels to it).
        """
        x, y = point[0] - self.origin[0], point[1] - self.origin[1]
        same = numpy.abs(self.pixels - self.pixels[y, x]).max(axis=2) <= tolerance
        left, right = _run(same[y], x)
        top, bottom = _run(same[:, left:right + 1].mean(axis=1) >= fill, y)
        return Rect(left + self.origin[0], top + self.origin[1], right - left + 1, bottom - top + 1)

    def save(self, path):
        self.image.save(path)
        return path


# A colour no window of the application draws: what marks a part of the
# screen a window has yet to draw again.
UNDRAWN = (255, 0, 255)


class Window:
    """A top-level X window: a client the window manager framed, or a popup."""

    def __init__(self, desktop, xid):
        self.desktop = desktop
        self.id = xid
        self._window = desktop.display.create_resource_object("window", xid)

    def __repr__(self):
        return f"<Window 0x{self.id:x} {self.title!r} {self.wm_class}>"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def prop(self, name, kind=X.AnyPropertyType):
        """A property's value (a string, a list of numbers), or None."""
        try:
            reply = self._window.get_full_property(self.desktop.atom(name), kind)
        except xerror.XError:
            return None
        if reply is None:
            return None
        value = reply.value
        if isinstance(value, bytes):
            return value.decode("utf-8", "replace")
        return list(value)

    @property
    def title(self):
        title = self.prop("_NET_WM_NAME")
        return title if title is not None else (self.prop("WM_NAME") or "")

    @property
    def wm_class(self):
        """(instance, class) of WM_CLASS, or ('', '')."""
        value = self.prop("WM_CLASS", Xatom.STRING) or ""
        parts = value.split("\0")
        return (parts[0], parts[1]) if len(parts) >= 2 else ("", "")

    @property
    def pid(self):
        value = self.prop("_NET_WM_PID")
        return value[0] if value else None

    @property
    def types(self):
        """The _NET_WM_WINDOW_TYPE atoms' names, e.g. ['_NET_WM_WINDOW_TYPE_NORMAL']."""
        return [self.desktop.display.get_atom_name(a) for a in (self.prop("_NET_WM_WINDOW_TYPE") or [])]

    @property
    def states(self):
        return [self.desktop.display.get_atom_name(a) for a in (self.prop("_NET_WM_STATE") or [])]

    def attributes(self):
        try:
            return self._window.get_attributes()
        except xerror.XError:
            return None

    @property
    def mapped(self):
        attributes = self.attributes()
        return attributes is not None and attributes.map_state == X.IsViewable

    @property
    def override_redirect(self):
        attributes = self.attributes()
        return bool(attributes and attributes.override_redirect)

    def geometry(self):
        """The window's own area (no frame) in screen coordinates, or None once it is gone."""
        try:
            geometry = self._window.get_geometry()
            origin = self.desktop.root.translate_coords(self._window, 0, 0)
        except xerror.XError:
            return None
        return Rect(origin.x, origin.y, geometry.width, geometry.height)

    def point(self, x, y):
        """A window-relative point in screen coordinates.

        Floats are shares of the window's size (0.5 is the middle); negative
        integers count from the right or bottom edge.
        """
        area = self.geometry()

        def place(value, start, length):
            if isinstance(value, float):
                return start + int(length * value)
            return start + (value if value >= 0 else length + value)

        return place(x, area.x, area.width), place(y, area.y, area.height)

    def relative(self, point):
        """A screen point as a point of the window (for `point` and clicks)."""
        area = self.geometry()
        return point[0] - area.x, point[1] - area.y

    def rect(self, x, y, width, height):
        """A window-relative rectangle in screen coordinates; its corner as `point` takes it."""
        return Rect(*self.point(x, y), width, height)

    def shot(self):
        return self.desktop.shot(self.geometry())

    def activate(self):
        """Brings the window to the front with the keyboard focus, and waits until it has it."""
        from . import input as xinput

        xinput.run(self.desktop, "windowactivate", str(self.id))
        self.wait_active()

    def wait_active(self, what=None, seconds=None):
        """Waits until the window manager has given the window the keyboard focus, without asking for it.

        A window is mapped before it has the focus: keys pressed in between go
        to the window that had it.
        """
        waits.wait_until(lambda: self.desktop.active_window() == self, what or f"{self!r} to become active", seconds,
                         last=lambda: f"the active window is {self.desktop.active_window()!r}")

    def close(self):
        """Asks the window manager to close the window, as its close button does."""
        from Xlib.protocol import event

        message = event.ClientMessage(window=self._window, client_type=self.desktop.atom("_NET_CLOSE_WINDOW"),
                                      data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.desktop.root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.desktop.display.flush()

    def wait_closed(self, what=None, seconds=None):
        waits.wait_until(lambda: not self.mapped, what or f"{self!r} to close", seconds)

    def wait_redrawn(self, rect, what):
        """Waits until the window has drawn its part under `rect` (screen coordinates) again.

        Without a compositor the X server keeps what was on screen when a
        window above it closes, until the window under it draws the uncovered
        part again, later on a busy machine: a screenshot meanwhile still
        shows the closed window. That part is filled with a colour no window
        draws, the window is asked to draw it (an expose, as the closing
        gave), and the wait ends once none of that colour is left.
        """
        area = self.geometry()
        part = rect.intersected(area) if area else None
        if not part or not part.width or not part.height:
            return
        x, y = part.x - area.x, part.y - area.y
        red, green, blue = UNDRAWN
        gc = self._window.create_gc(foreground=(red << 16) | (green << 8) | blue)
        self._window.fill_rectangle(gc, x, y, part.width, part.height)
        gc.free()
        self._window.clear_area(x, y, part.width, part.height, exposures=True)
        self.desktop.display.flush()
        self.desktop.wait_pixels(part, lambda shot: shot.share(part, UNDRAWN) == 0.0, what)

    def move(self, x, y):
        """Moves the window's frame to the screen point (as a person drags it there)."""
        from . import input as xinput

        xinput.run(self.desktop, "windowmove", str(self.id), str(x), str(y))
        waits.wait_until(lambda: (g := self.geometry()) and abs(g.x - x) < 40 and abs(g.y - y) < 40,
                         f"{self!r} to move to {x}, {y}", last=self.geometry)

    def resize(self, width, height):
        from . import input as xinput

        xinput.run(self.desktop, "windowsize", str(self.id), str(width), str(height))
        waits.wait_until(lambda: (g := self.geometry()) and (g.width, g.height) == (width, height),
                         f"{self!r} to become {width} x {height}", last=self.geometry)


class Desktop:
    """Xvfb, openbox and a D-Bus session bus, with a folder of their own."""

    def __init__(self, folder, size=(1600, 1000), artifacts=None):
        self.folder = folder
        self.size = size
        self.artifacts = artifacts or folder
        self.number = None
        self.display = None
        self.bus_address = None
        self._processes = []
        self._atoms = {}
        self._shots = 0

    # ---- life ------------------------------------------------------------

    def start(self):
        os.makedirs(self.folder, exist_ok=True)
        self.number = self._start_xvfb()
        self.display = xdisplay.Display(self.name)
        self.root = self.display.screen().root
        # A key is pressed and released by separate requests: on a loaded
        # machine the release can come later than the server's repeat delay,
        # which then types the key again ("sssalutation").
        self.display.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
        self.display.sync()
        self.bus_address = self._start_bus()
        self._start_window_manager()
        return self

    def stop(self):
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self._processes):
            try:
                process.wait(timeout=waits.timeout(10))
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._processes.clear()
        if self.display is not None:
            try:
                self.display.close()
            except Exception:
                pass
            self.display = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def name(self):
        return f":{self.number}"

    def env(self):
        """What a program needs to reach this desktop."""
        return {"DISPLAY": self.name, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def _log(self, name):
        return open(os.path.join(self.artifacts, name), "ab")

    def _spawn(self, argv, log, pass_fds=(), env=None):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   pass_fds=pass_fds, env=env, start_new_session=True)
        self._processes.append(process)
        return process

    def _read_line(self, fd, process, what):
        """The first line a child writes to `fd`, waited for with the suite's time-out."""
        data = b""
        deadline = time.monotonic() + waits.timeout()
        while not data.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise waits.WaitTimeout(f"timed out waiting for {what}")
            ready, _, _ = select.select([fd], [], [], remaining)
            if not ready:
                continue
            chunk = os.read(fd, 256)
            if not chunk:
                raise RuntimeError(f"{what}: the program ended (status {process.wait()}); see {self.artifacts}")
            data += chunk
        os.close(fd)
        return data.decode().strip()

    def _start_xvfb(self):
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            raise RuntimeError("Xvfb is missing: run scripts/setup")
        read_end, write_end = os.pipe()
        width, height = self.size
        process = self._spawn([xvfb, "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                               "-nolisten", "tcp", "-noreset"], self._log("xvfb.log"), pass_fds=(write_end,))
        os.close(write_end)
        return int(self._read_line(read_end, process, "Xvfb's display number"))

    def _start_bus(self):
        read_end, write_end = os.pipe()
        process = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                               f"--print-address={write_end}"], self._log("dbus.log"), pass_fds=(write_end,))
        os.close(write_end)
        return self._read_line(read_end, process, "the session bus's address")

    def _start_window_manager(self):
        home = os.path.join(self.folder, "wm-home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), **self.env())
        process = self._spawn(["openbox", "--sm-disable"], self._log("openbox.log"), env=env)

        def running():
            if process.poll() is not None:
                raise RuntimeError(f"openbox ended (status {process.returncode}); see {self.artifacts}")
            return self.root_property("_NET_SUPPORTING_WM_CHECK")

        waits.wait_until(running, "the window manager")

    # ---- windows -----------------------------------------------------------

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.display.intern_atom(name)
        return self._atoms[name]

    def root_property(self, name):
        reply = self.root.get_full_property(self.atom(name), X.AnyPropertyType)
        return list(reply.value) if reply is not None else None

    def clients(self):
        """The managed windows, bottom to top."""
        return [Window(self, xid) for xid in (self.root_property("_NET_CLIENT_LIST_STACKING") or [])]

    def popups(self):
        """Mapped windows the window manager leaves alone (menus, popups, tooltips), bottom to top."""
        found = []
        for child in self.root.query_tree().children:
            window = Window(self, child.id)
            attributes = window.attributes()
            if attributes and attributes.override_redirect and attributes.map_state == X.IsViewable:
                found.append(window)
        return found

    def windows(self):
        """Every top-level window a person can see: managed ones, then popups."""
        check = self.root_property("_NET_SUPPORTING_WM_CHECK") or [None]
        return [w for w in self.clients() if w.mapped] + [w for w in self.popups() if w.id != check[0]]

    def active_window(self):
        value = self.root_property("_NET_ACTIVE_WINDOW")
        return Window(self, value[0]) if value and value[0] else None

    def find_windows(self, title=None, wm_class=None, pid=None, popup=None, besides=()):
        """The visible windows matching every criterion given.

        `title` matches a part of the title (or is a function of it); `wm_class`
        either part of WM_CLASS; `popup` True for override-redirect windows only;
        `besides`, the windows seen before an input (`windows()` then), are left out.
        """
        matches = []
        for window in self.windows():
            if window in besides:
                continue
            if popup is not None and window.override_redirect != popup:
                continue
            if title is not None:
                text = window.title
                if not (title(text) if callable(title) else title in text):
                    continue
            if wm_class is not None and wm_class not in window.wm_class:
                continue
            if pid is not None and window.pid != pid:
                continue
            matches.append(window)
        return matches

    def wait_window(self, what=None, seconds=None, **criteria):
        """Waits for a visible window matching `criteria` (see find_windows); returns the topmost.

        For a window an input opens, `wait_opened`.
        """
        description = what or "a window with " + ", ".join(f"{k}={v!r}" for k, v in criteria.items())
        found = waits.wait_until(lambda: self.find_windows(**criteria), description, seconds,
                                 last=lambda: self.windows())
        return found[-1]

    def wait_opened(self, action, what, seconds=None, **criteria):
        """Does `action` (the input that opens a window) and waits for a window matching
        `criteria` that did not show before it; returns it.

        A popup still closing, or a tooltip, matches the criteria too: it is
        not the one the input opened.
        """
        shown = self.windows()
        action()
        return self.wait_window(what, seconds, besides=shown, **criteria)

    def wait_no_window(self, what, seconds=None, **criteria):
        waits.wait_until(lambda: not self.find_windows(**criteria), what, seconds, last=lambda: self.windows())

    # ---- pixels ------------------------------------------------------------

    def shot(self, rect=None):
        """A screenshot of `rect` (default: the whole screen)."""
        if rect is None:
            rect = Rect(0, 0, *self.size)
        rect = rect.intersected(Rect(0, 0, *self.size))
        raw = self.root.get_image(rect.x, rect.y, rect.width, rect.height, X.ZPixmap, 0xFFFFFFFF)
        image = Image.frombytes("RGB", (rect.width, rect.height), raw.data, "raw", "BGRX")
        return Shot(image, (rect.x, rect.y))

    def save_shot(self, label, shot=None):
        """Saves a screenshot (default: the whole screen) as <artifacts>/NN-label.png."""
        shot = shot or self.shot()
        self._shots += 1
        path = os.path.join(self.artifacts, f"{self._shots:02d}-{label}.png")
        return shot.save(path)

    def wait_pixels(self, rect, condition, what, seconds=None, describe=None, again=None):
        """Waits until `condition(shot)` holds for a fresh screenshot of `rect`; returns the shot.

        `describe(shot)` says what the last screenshot showed when the wait
        fails (default: the region's dominant colour); `again` is repeated
        while it does not hold (see waits.wait_until).
        """
        latest = {}

        def check():
            latest["shot"] = self.shot(rect)
            return condition(latest["shot"])

        def last():
            shot = latest.get("shot")
            if shot is None:
                return "no screenshot"
            if describe is not None:
                return describe(shot)
            colour, share = shot.dominant(shot.rect)
            return f"dominant colour {hex_colour(colour)} over {share:.0%} of {tuple(shot.rect)}"

        waits.wait_until(check, what, seconds, last=last, again=again)
        return latest["shot"]

    @staticmethod
    def changed_share(rect, before, after, contrast=24):
        """The share of `rect` whose pixels differ by more than `contrast` between two shots."""
        reference, now = before._slice(rect), after._slice(rect)
        if now.shape != reference.shape:
            return 1.0
        return float((numpy.abs(now - reference).max(axis=2) > contrast).mean())

    def wait_changed(self, rect, before, what, seconds=None, share=0.2, contrast=24):
        """Waits until at least `share` of `rect` differs by more than `contrast` from the shot `before`."""
        changed = lambda shot: self.changed_share(rect, before, shot, contrast)  # noqa: E731
        return self.wait_pixels(rect, lambda shot: changed(shot) >= share, what, seconds,
                                describe=lambda shot: f"{changed(shot):.0%} of {tuple(rect)} changed")

    def wait_like(self, rect, reference, what, seconds=None, share=0.01, contrast=24):
        """Waits until `rect` looks as in the shot `reference` again: at most `share` of it differs."""
        changed = lambda shot: self.changed_share(rect, reference, shot, contrast)  # noqa: E731
        return self.wait_pixels(rect, lambda shot: changed(shot) <= share, what, seconds,
                                describe=lambda shot: f"{changed(shot):.0%} of {tuple(rect)} unlike the reference")

    def wait_steady(self, rect, what, seconds=None, share=0.0005, contrast=24):
        """Waits until two screenshots of `rect` in a row differ in at most `share` of it (a caret's
        blink is less): what was drawn there has settled. Returns the later shot."""
        latest = {"shot": self.shot(rect), "changed": 1.0}

        def settled(shot):
            latest["changed"] = self.changed_share(rect, latest["shot"], shot, contrast)
            latest["shot"] = shot
            return latest["changed"] <= share

        return self.wait_pixels(rect, settled, what, seconds,
                                describe=lambda shot: f"{latest['changed']:.2%} of {tuple(rect)} still changing")
