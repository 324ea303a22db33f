"""Corvel's windows as assistive technology sees them (AT-SPI on the desktop's accessibility bus).

Switched on before Corvel starts (`Accessibility(s)` before `s.open_project`):
texts are read, and controls found by their accessible name and state, so
that a scenario clicks where a person sees the control.
"""

import dbus

from . import waits
from .desktop import Rect

ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
TEXT = "org.a11y.atspi.Text"
ROOT = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
# AT-SPI's state bits (the StateType enumeration) a scenario asks about.
STATE_ENABLED = 8
STATE_SHOWING = 25


class Accessibility:
    """The accessibility bus of the scenario's session.

    The bus launcher the session starts on demand gets the scenario's own
    runtime folder and display, so that its socket is not another
    scenario's.
    """

    def __init__(self, scenario):
        runtime, display = scenario.app.xdg["XDG_RUNTIME_DIR"], scenario.desktop.name
        session = dbus.bus.BusConnection(scenario.desktop.bus_address)
        dbus.Interface(session.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                       "org.freedesktop.DBus").UpdateActivationEnvironment(
            {"XDG_RUNTIME_DIR": runtime, "DISPLAY": display})
        launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
        dbus.Interface(launcher, "org.freedesktop.DBus.Properties").Set("org.a11y.Status", "IsEnabled",
                                                                       dbus.Boolean(True))
        self.address = str(dbus.Interface(launcher, "org.a11y.Bus").GetAddress())
        assert runtime in self.address, f"the accessibility bus is not the scenario's: {self.address}"
        self.bus = dbus.bus.BusConnection(self.address)

    def _object(self, node):
        return self.bus.get_object(node[0], node[1], introspect=False)

    def _get(self, node, name):
        return dbus.Interface(self._object(node), "org.freedesktop.DBus.Properties").Get(ACCESSIBLE, name)

    def children(self, node):
        return [(str(child[0]), str(child[1])) for child in
                dbus.Interface(self._object(node), ACCESSIBLE).GetChildren()]

    def name(self, node):
        return str(self._get(node, "Name"))

    def texts(self, node, depth=0):
        """Name and description of `node` and of everything below it."""
        try:
            found = [str(self._get(node, "Name")), str(self._get(node, "Description"))]
            below = self.children(node) if depth < 60 else []
        except dbus.DBusException:  # gone while read: a section made anew
            return []
        for child in below:
            found += self.texts(child, depth + 1)
        return [text for text in found if text.strip()]

    def contents(self, node, depth=0):
        """The text of every showing text view at or below `node` (a console's output, a field's value)."""
        found = []
        try:
            if STATE_SHOWING not in self.states(node):
                return found
            try:
                found.append(str(dbus.Interface(self._object(node), TEXT).GetText(0, -1)))
            except dbus.DBusException:  # no text of its own
                pass
            below = self.children(node) if depth < 60 else []
        except dbus.DBusException:
            return found
        for child in below:
            found += self.contents(child, depth + 1)
        return [text for text in found if text]

    def window(self, title):
        """The top-level accessible named `title` of the Corvel application, or None."""
        for application in self.children(ROOT):
            try:
                if self.name(application) != "Corvel":
                    continue
                for window in self.children(application):
                    if self.name(window) == title:
                        return window
            except dbus.DBusException:
                continue
        return None

    def states(self, node):
        """The set of AT-SPI state numbers of `node`."""
        words = dbus.Interface(self._object(node), ACCESSIBLE).GetState()
        return {index * 32 + bit for index, word in enumerate(words) for bit in range(32) if int(word) >> bit & 1}

    def extents(self, node):
        """Where `node` is on the screen."""
        x, y, width, height = dbus.Interface(self._object(node), COMPONENT).GetExtents(dbus.UInt32(0))
        return Rect(int(x), int(y), int(width), int(height))

    def find(self, node, name, depth=0):
        """The first showing node named `name` at or below `node`, or None."""
        try:
            if self.name(node) == name and STATE_SHOWING in self.states(node):
                return node
            below = self.children(node) if depth < 60 else []
        except dbus.DBusException:
            return None
        for child in below:
            found = self.find(child, name, depth + 1)
            if found is not None:
                return found
        return None

    def wait_control(self, window_title, name, what=None, enabled=True, seconds=None):
        """Waits until the window titled `window_title` shows a control named `name`
        (enabled, unless told otherwise); returns its place on the screen."""

        def shown():
            window = self.window(window_title)
            node = self.find(window, name) if window is not None else None
            if node is None or (enabled and STATE_ENABLED not in self.states(node)):
                return None
            place = self.extents(node)
            return place if place.width > 0 and place.height > 0 else None

        return waits.wait_until(shown, what or f"{name!r} in the window {window_title!r}", seconds)
