"""What assistive technology reads of Corvel's windows (AT-SPI on the desktop's accessibility bus)."""

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"


class Accessibility:
    """The accessibility bus of the scenario's session, switched on before Corvel starts.

    The bus launcher the session starts on demand gets the scenario's own
    runtime folder and display, so that its socket is not another
    scenario's.
    """

    def __init__(self, session_address, runtime, display):
        session = dbus.bus.BusConnection(session_address)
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

    def window(self, title):
        """The top-level accessible named `title` of the Corvel application, or None."""
        for application in self.children(("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")):
            try:
                if self.name(application) != "Corvel":
                    continue
                for window in self.children(application):
                    if self.name(window) == title:
                        return window
            except dbus.DBusException:
                continue
        return None

    def nodes(self, node, depth=0):
        """`node` and everything below it, as (node, name, description)."""
        try:
            found = [(node, str(self._get(node, "Name")), str(self._get(node, "Description")))]
            below = self.children(node) if depth < 60 else []
        except dbus.DBusException:  # gone while read
            return []
        for child in below:
            found += self.nodes(child, depth + 1)
        return found

    def everything(self):
        """(node, name, description) of everything in every window of Corvel."""
        found = []
        for application in self.children(("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")):
            try:
                if self.name(application) != "Corvel":
                    continue
                for window in self.children(application):
                    found += self.nodes(window)
            except dbus.DBusException:
                continue
        return found

    def caret(self):
        """What the status strip's caret button says ("Cursor position · line 8, column 17"), or None."""
        found = [description for _, _, description in self.everything() if description.startswith("Cursor position")]
        return found[0] if found else None

    def names(self, test):
        """The names of the parts of Corvel's windows for which `test(name)` holds."""
        return [name for _, name, _ in self.everything() if test(name)]
