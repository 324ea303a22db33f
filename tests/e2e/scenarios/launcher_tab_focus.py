"""Tab in the project launcher shows where the keyboard focus went.

From the search field, which has the focus at first, each Tab moves to one
of the launcher's buttons (New Python Project, Clone Repository, Open
Project), and that button shows the focus: its look changes.
"""

from corvel_e2e import run

# The launcher's three buttons, in its window at the default size.
BUTTONS = {"New Python Project": (163, 228, 190, 40), "Clone Repository": (355, 228, 174, 40),
           "Open Project": (531, 228, 146, 40)}


def body(s):
    s.app.start_helper()
    s.app.start()
    welcome = s.desktop.wait_window("the tester welcome window", title="Welcome, Corvel Tester")
    welcome.close()
    welcome.wait_closed("the tester welcome window to close")
    launcher = s.desktop.wait_window("the project launcher", title="Welcome to Corvel")
    launcher.activate()
    area = launcher.geometry()
    s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.95, "the launcher drawn")

    focused = []
    for press in range(2):
        before = s.desktop.shot()
        rects = {name: launcher.rect(*place) for name, place in BUTTONS.items()}
        s.keys("Tab")

        def changed(shot):
            return [name for name, rect in rects.items() if s.desktop.changed_share(rect, before, shot) >= 0.05]

        shot = s.desktop.wait_pixels(None, lambda shot: changed(shot), f"a button to show the focus after Tab {press + 1}",
                                     describe=lambda shot: "no button changed")
        focused.append(changed(shot))
        s.shot(f"tab-{press + 1}")
    assert focused[0] != focused[1], f"both Tabs showed the focus on {focused[0]}"


run(body)
