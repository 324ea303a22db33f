"""Every section of Settings speaks of Linux: no macOS, Mac, Keychain, XPC, Finder, App Store or .dmg.

The texts are read as assistive technology reads them (AT-SPI on the
desktop's accessibility bus): each section's labels, buttons, fields and
their descriptions, the section chosen with the keyboard in the list.
"""

import re

from corvel_e2e import run
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.settings import visit_sections

FOREIGN = re.compile(r"\bmacOS\b|\bMac\b|Keychain|XPC|Finder|App Store|\.dmg\b|\bDMG\b|TextKit|notari[sz]ed")


def body(s):
    accessibility = Accessibility(s)
    window = s.open_project(s.project())
    window.activate()
    settings = s.open_settings()
    seen = {}
    for section, texts in visit_sections(s, accessibility, settings):
        seen[section] = texts
        s.shot(section.lower().replace(" & ", "-").replace(" ", "-"))
        foreign = [text for text in texts if FOREIGN.search(text)]
        assert not foreign, f"{section}: " + "; ".join(foreign)
    assert any("Secret Service" in text for text in seen["AI Providers"]), seen["AI Providers"]
    assert "Socket" in seen["Helper"], seen["Helper"]


run(body)
