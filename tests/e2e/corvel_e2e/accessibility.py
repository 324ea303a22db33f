"""Corvel's windows as assistive technology sees them (AT-SPI).

The accessibility bus of the scenario's session is switched on before Corvel
starts (`Accessibility(s)` or `Accessibility.of(s)` before `s.open_project`),
so the application registers on it. Texts are read from the accessible names and descriptions
(a label's name is its text), buttons pressed through their first action,
as a screen reader's user would.
"""

import dbus

from . import input as xinput
from . import waits
from .desktop import Rect

ACCESSIBLE = "org.a11y.atspi.Accessible"
ROOT = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
TEXT = "org.a11y.atspi.Text"
# AT-SPI's state bits (the StateType enumeration) a scenario asks about.
STATE_ENABLED = 8
STATE_FOCUSED = 12
STATE_SENSITIVE = 24
STATE_SHOWING = 25
# A hint only a palette (Go to File, Recent Files) shows, beside its rows.
PALETTE_HINT = "↩ Open"


class Accessibility:
    """The accessibility bus of the scenario's session, switched on.

    The bus launcher the session starts on demand gets the scenario's own
    runtime folder and display, so that its socket is not another
    scenario's.
    """

    def __init__(self, scenario_or_address, runtime=None, display=None):
        # The scenario's desktop, to check places read here against the
        # windows' own (None when given a bus address).
        self.desktop = None
        if runtime is None:  # a scenario
            scenario = scenario_or_address
            scenario_or_address = scenario.desktop.bus_address
            runtime, display = scenario.app.xdg["XDG_RUNTIME_DIR"], scenario.desktop.name
            self.desktop = scenario.desktop
        session = dbus.bus.BusConnection(scenario_or_address)
        dbus.Interface(session.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                       "org.freedesktop.DBus").UpdateActivationEnvironment(
            {"XDG_RUNTIME_DIR": runtime, "DISPLAY": display})
        launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
        dbus.Interface(launcher, "org.freedesktop.DBus.Properties").Set("org.a11y.Status", "IsEnabled",
                                                                       dbus.Boolean(True))
        self.address = str(dbus.Interface(launcher, "org.a11y.Bus").GetAddress())
        assert runtime in self.address, f"the accessibility bus is not the scenario's: {self.address}"
        self.bus = dbus.bus.BusConnection(self.address)

    @classmethod
    def of(cls, scenario):
        """The bus of a scenario's desktop; call it before Corvel starts."""
        return cls(scenario)

    def _object(self, node):
        return self.bus.get_object(node[0], node[1], introspect=False)

    def _get(self, node, name):
        return dbus.Interface(self._object(node), "org.freedesktop.DBus.Properties").Get(ACCESSIBLE, name)

    def children(self, node):
        return [(str(child[0]), str(child[1])) for child in
                dbus.Interface(self._object(node), ACCESSIBLE).GetChildren()]

    def name(self, node):
        return str(self._get(node, "Name"))

    def description(self, node):
        return str(self._get(node, "Description"))

    def role(self, node):
        """The role's name ("push button", "label", "check box")."""
        return str(dbus.Interface(self._object(node), ACCESSIBLE).GetRoleName())

    def showing(self, node):
        """Whether the node is on screen (the state "showing")."""
        return STATE_SHOWING in self.states(node)

    def focused(self, node):
        """The names of the nodes at or below `node` that have the keyboard focus, as the application reports it."""
        found = []
        for candidate in self.nodes(node):
            try:
                if STATE_FOCUSED in self.states(candidate):
                    found.append(self.name(candidate))
            except dbus.DBusException:  # gone while read
                continue
        return found

    def enabled(self, node):
        """Whether the node takes input (the states "enabled" and "sensitive")."""
        states = self.states(node)
        return STATE_ENABLED in states and STATE_SENSITIVE in states

    def texts(self, node, depth=0):
        """Name and description of `node` and of everything below it."""
        try:
            found = [str(self._get(node, "Name")), str(self._get(node, "Description"))]
            below = self.children(node) if depth < 60 else []
        except dbus.DBusException:  # gone while read: a view made anew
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

    def nodes(self, node, depth=0):
        """`node` and everything below it, depth first."""
        yield node
        if depth >= 60:
            return
        try:
            below = self.children(node)
        except dbus.DBusException:
            return
        for child in below:
            yield from self.nodes(child, depth + 1)

    def showing_nodes(self, node, depth=0):
        """`node` and everything showing below it, depth first, not looking into what is hidden.

        Much quicker than `nodes` in a window that keeps many views hidden;
        but a web page's document may report itself showing below a hidden
        part, and is not looked for here.
        """
        try:
            if STATE_SHOWING not in self.states(node):
                return
            below = self.children(node) if depth < 60 else []
        except dbus.DBusException:
            return
        yield node
        for child in below:
            yield from self.showing_nodes(child, depth + 1)

    def find(self, node, name=None, role=None, showing=True, match=None, hidden_parts=True):
        """The nodes below `node` with this name (or `match(name)`) and role, on screen unless told.

        `hidden_parts=False` does not look below parts that are not showing
        (see `showing_nodes`).
        """
        found = []
        for candidate in self.nodes(node) if hidden_parts else self.showing_nodes(node):
            try:
                text = self.name(candidate)
                if name is not None and text != name:
                    continue
                if match is not None and not match(text):
                    continue
                if role is not None and self.role(candidate) != role:
                    continue
                if showing and not self.showing(candidate):
                    continue
            except dbus.DBusException:
                continue
            found.append(candidate)
        return found

    def parent(self, node):
        value = self._get(node, "Parent")
        return (str(value[0]), str(value[1]))

    def beside(self, window, name, mark, role="push button", levels=3):
        """The control named `name` (of `role`), on screen, in the view that also shows the text `mark` on screen."""
        for candidate in self.find(window, name=name, role=role):
            node = candidate
            try:
                for _ in range(levels):
                    node = self.parent(node)
                    if self.find(node, name=mark):
                        return candidate
            except dbus.DBusException:
                continue
        return None

    def extents(self, node):
        """The node's rectangle on the screen."""
        box = dbus.Interface(self._object(node), "org.a11y.atspi.Component").GetExtents(dbus.UInt32(0))
        return Rect(*(int(value) for value in box))

    def states(self, node):
        """The set of AT-SPI state numbers of `node`."""
        words = dbus.Interface(self._object(node), ACCESSIBLE).GetState()
        return {index * 32 + bit for index, word in enumerate(words) for bit in range(32) if int(word) >> bit & 1}

    def click(self, desktop, node, button=1):
        """Clicks the middle of the node with the pointer, as a person would (a menu and its items)."""
        x, y, width, height = self.extents(node)
        xinput.click(desktop, x + width // 2, y + height // 2, button=button)

    def choose(self, desktop, window, *path):
        """Opens the menu bar's menu `path[0]` with the pointer and clicks through to the item `path[-1]`."""
        for depth, name in enumerate(path):
            role = "menu item" if depth else None

            def shown(name=name, role=role):
                for item in self.find(window, name=name, role=role):
                    if self.enabled(item) and (depth or self.role(item) in ("menu", "menu item")):
                        return item
                return None

            item = waits.wait_until(shown, f"the menu item {name!r}")
            self.click(desktop, item)

    def press(self, node):
        """Does the node's first action (a button's press)."""
        dbus.Interface(self._object(node), "org.a11y.atspi.Action").DoAction(dbus.Int32(0))

    def application(self):
        """The Corvel application's node (its windows, popups and dialogs below it), or None."""
        for application in self.children(ROOT):
            try:
                if self.name(application) == "Corvel":
                    return application
            except dbus.DBusException:
                continue
        return None

    def window(self, title):
        """The top-level accessible named `title` of the Corvel application, or None."""
        application = self.application()
        try:
            for window in self.children(application) if application is not None else []:
                if self.name(window) == title:
                    return window
        except dbus.DBusException:
            pass
        return None

    def wait_palette_row(self, window_title, name, what=None):
        """Waits until the palette open in the window titled `window_title` lists `name`.

        The Go to File palette lists the files once it has walked the
        project's folder: a Return before that opens nothing.
        """

        def listed():
            window = self.window(window_title)
            return window is not None and self.beside(window, name, PALETTE_HINT, role="list item", levels=4)

        return waits.wait_until(listed, what or f"{name} in the palette")

    def wait_control(self, window_title, name=None, what=None, enabled=True, seconds=None, role=None, match=None):
        """Waits until the window titled `window_title` shows a control named `name`
        (or whose name passes `match`, of `role` when given; enabled, unless told
        otherwise); returns its place on the screen."""

        def shown():
            window = self.window(window_title)
            found = self.find(window, name=name, role=role, match=match) if window is not None else []
            if not found or not self.placed(window, window_title):
                return None
            for node in found:
                try:
                    if enabled and STATE_ENABLED not in self.states(node):
                        continue
                    place = self.extents(node)
                except dbus.DBusException:  # gone while read
                    continue
                if place.width > 0 and place.height > 0:
                    return place
            return None

        return waits.wait_until(shown, what or f"{name!r} in the window {window_title!r}", seconds)

    def wait_placed(self, title, what=None, seconds=None):
        """Waits until the application has taken in its window's move or resize (see `placed`)."""
        waits.wait_until(lambda: (window := self.window(title)) is not None and self.placed(window, title),
                         what or f"the application to know where its window {title!r} is now", seconds,
                         last=lambda: f"it says {self.extents(self.window(title))}")

    def placed(self, window, title):
        """Whether the application puts its window `title` (the node `window`) where the X server has it.

        The application learns of a move or a resize a moment after the
        window manager made it: until then the places it reports are the
        old ones, and a click there misses.
        """
        if self.desktop is None:
            return True
        try:
            reported = self.extents(window)
        except dbus.DBusException:
            return False
        frames = [shown.geometry() for shown in self.desktop.find_windows(title=lambda text: text == title)]
        return reported in frames

    def everything(self):
        """(node, name, description) of everything in every window of Corvel."""
        application = self.application()
        found = []
        for window in self.children(application) if application is not None else []:
            for node in self.nodes(window):
                try:
                    found.append((node, self.name(node), self.description(node)))
                except dbus.DBusException:  # gone while read
                    continue
        return found

    def caret(self):
        """What the status strip's caret button says ("Cursor position · line 8, column 17"), or None."""
        found = [description for _, _, description in self.everything() if description.startswith("Cursor position")]
        return found[0] if found else None

    def names(self, test):
        """The names of the parts of Corvel's windows for which `test(name)` holds."""
        return [name for _, name, _ in self.everything() if test(name)]
