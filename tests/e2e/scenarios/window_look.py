"""The window's chrome as a person sees it: sizes and colours that match.

The status strip's text is the size of the status bar's text below it (not a
third larger) and the Tester Tickets tip leaves it uncovered; a disabled menu item is drawn dimmer than the enabled ones; the
Settings window can be made larger than 700 x 600.
"""

import numpy

from corvel_e2e import Rect, WaitTimeout, run

# In the project window at its default size: the strip's and the status
# bar's left texts, and the Run menu's title.
STRIP_TEXT = (75, -70, 300, 24)
STATUS_BAR_TEXT = (75, -34, 300, 24)
RUN_MENU = (367, 8)
# The Tester Tickets tip's orange.
TIP = "#ff7a0f"


def text_height(shot, rect):
    """How many pixel rows of `rect` hold text (pixels unlike its commonest colour)."""
    background, _ = shot.dominant(rect)
    inked = (shot.distance(rect, "#%02x%02x%02x" % background) > 40).any(axis=1)
    rows = numpy.flatnonzero(inked)
    return int(rows[-1] - rows[0] + 1) if len(rows) else 0


def row_brightness(shot, rect, rows=8):
    """Per band of `rows` pixels of a menu: the brightest channel value of its text, 0 without text."""
    background, _ = shot.dominant(rect)
    values = []
    for top in range(rect.y, rect.bottom - rows + 1, rows):
        band = Rect(rect.x + 30, top, rect.width - 60, rows)
        distance = shot.distance(band, "#%02x%02x%02x" % background)
        ink = shot._slice(band)[distance > 40]
        values.append(int(ink.max()) if len(ink) else 0)
    return values


def body(s):
    window = s.open_project(s.project())
    window.wait_editor_text()

    # Each look is checked and the faults named together.
    faults = []
    # The Tester Tickets tip (orange) shows, a moment after the window's
    # first frame, and not over the strip's row.
    whole = window.geometry()
    try:
        shot = s.desktop.wait_pixels(whole, lambda shot: shot.share(whole, TIP, 8) >= 0.005, "the Tester Tickets tip")
    except WaitTimeout as timeout:
        faults.append(f"no Tester Tickets tip in the window ({timeout})")
        shot = s.desktop.shot(whole)
    s.desktop.save_shot("chrome", shot)
    strip, bar = text_height(shot, window.rect(*STRIP_TEXT)), text_height(shot, window.rect(*STATUS_BAR_TEXT))
    if not (bar > 0 and abs(strip - bar) <= 2):
        faults.append(f"the strip's text is {strip} pixels high, the status bar's {bar}")
    strip_row = window.rect(0, STRIP_TEXT[1], window.geometry().width, STRIP_TEXT[3])
    if shot.share(strip_row, TIP, 8) > 0.001:
        faults.append(f"the Tester Tickets tip covers {shot.share(strip_row, TIP, 8):.1%} of the status strip's row")

    before = s.desktop.shot()
    menu = s.desktop.wait_opened(lambda: s.click(window, *RUN_MENU), "the Run menu", popup=True, wm_class="Corvel")
    area = menu.geometry()
    shot = s.desktop.wait_changed(area, before, "the Run menu's rows on screen", share=0.05)
    s.shot("run-menu")
    lit = [value for value in row_brightness(shot, area) if value]
    if not (lit and max(lit) - min(lit) >= 60):
        faults.append(f"the Run menu's items are all alike: brightest text per band {lit}")
    s.keys("Escape")
    menu.wait_closed("the Run menu to close")

    s.keys("ctrl+comma")
    settings = s.desktop.wait_window("the Settings window", title=lambda t: t == "Settings")
    try:
        settings.resize(860, 700)
    except WaitTimeout as timeout:
        faults.append(str(timeout))
    s.shot("larger-settings")
    assert not faults, "; ".join(faults)


run(body)
