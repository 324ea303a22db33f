"""A project window comes back at the size and place the user left it, per project.

The window is resized and moved, Corvel quits and starts again on the same
project: the window shows with that frame, not the default 1060 x 760. A
second project, never resized, still opens at the default size.
"""

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility


def near(a, b, slack=40):
    return abs(a - b) <= slack


def body(s):
    accessibility = Accessibility(s)
    folder = s.project()
    window = s.open_project(folder)
    window.wait_editor_text()
    first = window.geometry()
    assert (first.width, first.height) == (1060, 760), f"a first start's window is {first}"

    window.resize(900, 640)
    window.move(140, 110)
    # The frame is kept as the application knows it when the window closes.
    accessibility.wait_placed("demo")
    kept = window.geometry()
    s.shot("resized")
    s.keys("ctrl+q")
    status = s.app.wait_exit("Corvel to quit")
    assert status == 0, f"Corvel ended with status {status}"

    again = s.open_project(folder)
    # Qt may lay the window out at its first size and then at the kept one.
    back = wait_until(lambda: (g := again.geometry()) and (g.width, g.height) == (900, 640) and g,
                      "the project window at its kept size", last=again.geometry)
    s.shot("after-the-restart")
    assert (back.width, back.height) == (900, 640), f"the window came back as {back}, not 900 x 640"
    assert near(back.x, kept.x) and near(back.y, kept.y), f"the window came back at {back}, not at {kept}"

    # Another project's window has a frame of its own.
    other = s.project("other")
    s.app.start(other)
    fresh = s.project_window("other")
    s.shot("other-project")
    area = fresh.geometry()
    assert (area.width, area.height) == (1060, 760), f"another project's window opened as {area}"


run(body)
