"""Every section of Settings speaks of Linux: no macOS, Mac, Keychain, XPC, Finder, App Store or .dmg.

The texts are read as assistive technology reads them (AT-SPI on the
desktop's accessibility bus): each section's labels, buttons, fields and
their descriptions, the section chosen with the keyboard in the list.
"""

import re

import dbus

from corvel_e2e import run, wait_until

FOREIGN = re.compile(r"\bmacOS\b|\bMac\b|Keychain|XPC|Finder|App Store|\.dmg\b|\bDMG\b|TextKit|notari[sz]ed")
# Each section in the list's order, with a text only it shows.
SECTIONS = [("General", "Settings Scope"), ("Appearance", "Application Theme"), ("Editing", "Editor Engine"),
            ("Tool Windows", "Restore Defaults"), ("AI Providers", "Choose where the AI Assistant runs"),
            ("Helper", "Technical Status"), ("MCP & Coding Agents", "Model Context Protocol"),
            ("Source Accounts", "GitHub Accounts"), ("Feedback & Support", "Support Resources")]
# In the Settings window: a row of its section list (Editing).
SECTION_LIST = (65, 100)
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


def body(s):
    accessibility = Accessibility(s.desktop.bus_address, s.app.xdg["XDG_RUNTIME_DIR"], s.desktop.name)
    window = s.open_project(s.project())
    window.activate()
    s.keys("ctrl+comma")
    settings = s.desktop.wait_window("the Settings window", title=lambda t: t == "Settings")
    settings.activate()
    s.click(settings, *SECTION_LIST)
    s.keys("Home")
    seen = {}
    for index, (section, mark) in enumerate(SECTIONS):
        if index:
            s.keys("Down")

        def shown():
            node = accessibility.window("Settings")
            texts = accessibility.texts(node) if node is not None else []
            return texts if any(mark in text for text in texts) else None

        texts = wait_until(shown, f"the {section} section ({mark!r})")
        seen[section] = texts
        s.shot(section.lower().replace(" & ", "-").replace(" ", "-"))
        foreign = [text for text in texts if FOREIGN.search(text)]
        assert not foreign, f"{section}: " + "; ".join(foreign)
    assert any("Secret Service" in text for text in seen["AI Providers"]), seen["AI Providers"]
    assert "Socket" in seen["Helper"], seen["Helper"]


run(body)
