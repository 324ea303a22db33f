"""Every section of Settings speaks of Linux: no macOS, Mac, Keychain, XPC, Finder, App Store or .dmg.

The texts are read as assistive technology reads them (AT-SPI on the
desktop's accessibility bus): each section's labels, buttons, fields and
their descriptions, the section chosen with the keyboard in the list.
"""

import re

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility

FOREIGN = re.compile(r"\bmacOS\b|\bMac\b|Keychain|XPC|Finder|App Store|\.dmg\b|\bDMG\b|TextKit|notari[sz]ed")
# Each section in the list's order, with a text only it shows.
SECTIONS = [("General", "Settings Scope"), ("Appearance", "Application Theme"), ("Editing", "Editor Engine"),
            ("Tool Windows", "Restore Defaults"), ("AI Providers", "Choose where the AI Assistant runs"),
            ("Helper", "Technical Status"), ("MCP & Coding Agents", "Model Context Protocol"),
            ("Source Accounts", "GitHub Accounts"), ("Feedback & Support", "Support Resources")]
# In the Settings window: a row of its section list (Editing).
SECTION_LIST = (65, 100)


def body(s):
    accessibility = Accessibility(s)
    window = s.open_project(s.project())
    window.activate()
    settings = s.open_settings()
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
