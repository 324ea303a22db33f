"""Tab in the project launcher shows where the keyboard focus went.

From the search field, which has the focus at first, each Tab moves to one
of the launcher's buttons (New Python Project, Clone Repository, Open
Project), and that button shows the focus: its look changes.

The application's own report of the focus (its accessibility tree) says
when it has taken the launcher's activation: a key pressed before that goes
to the window that had the focus, as it does for a person who types in the
instant a window closes.
"""

from corvel_e2e import run, waits
from corvel_e2e.accessibility import Accessibility

# The launcher's three buttons, in its window at the default size.
BUTTONS = {"New Python Project": (163, 228, 190, 40), "Clone Repository": (355, 228, 174, 40),
           "Open Project": (531, 228, 146, 40)}
SEARCH = "projectLauncherSearch"


def body(s):
    accessibility = Accessibility(s)
    s.app.start_helper()
    s.app.start()
    welcome = s.desktop.wait_window("the tester welcome window", title="Welcome, Corvel Tester")
    welcome.close()
    welcome.wait_closed("the tester welcome window to close")
    launcher = s.desktop.wait_window("the project launcher", title="Welcome to Corvel")
    launcher.activate()
    area = launcher.geometry()
    s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.95, "the launcher drawn")

    def focus():
        window = accessibility.window("Welcome to Corvel")
        return accessibility.focused(window) if window is not None else []

    waits.wait_until(lambda: focus() == [SEARCH], "the search field to have the focus", last=focus)

    previous = [SEARCH]
    for press in range(2):
        before = s.desktop.shot()
        rects = {name: launcher.rect(*place) for name, place in BUTTONS.items()}
        s.keys("Tab")

        def moved():
            now = focus()
            return now if now and now != previous else None

        reported = waits.wait_until(moved, f"the focus to move on Tab {press + 1}", last=focus)
        assert len(reported) == 1 and reported[0] in BUTTONS, f"Tab {press + 1} moved the focus to {reported}"

        def changed(shot):
            return [name for name, rect in rects.items() if s.desktop.changed_share(rect, before, shot) >= 0.05]

        s.desktop.wait_pixels(None, lambda shot: reported[0] in changed(shot),
                              f"{reported[0]} to show the focus after Tab {press + 1}",
                              describe=lambda shot: f"changed: {changed(shot)}")
        s.shot(f"tab-{press + 1}")
        previous = reported

run(body)
