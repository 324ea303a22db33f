"""The editor tab bar shows the selected file's tab, however many are open.

Eight files opened one after the other from the Go to File palette overflow
the tab strip; each, once chosen, has its tab in view and drawn as the
selected one. Then the first file, chosen again, brings the strip back to
its tab.
"""

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.project_window import TAB_BAR

NAMES = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"]
# main.py: the file the window opens with.
# main.py: the file the window opens with. A few lines each, for the editor to be found by its text.
BODY = "import os\nVALUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'value.txt')\nprint(VALUE)\n"
FILES = {"main.py": BODY, **{f"module_{name}.py": f"{name} = 1\n{BODY}" for name in NAMES}}
# The selected tab's fill, and how much of the tab's face it covers at least.
SELECTED_FILL = (51, 47, 30)
SELECTED_SHARE = 0.4
# How far the strip's ends may lie outside the tab bar's place, in pixels.
EDGE = 6


def body(s):
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    accessibility = Accessibility(s)
    window = s.open_project(s.project("tabs", FILES))
    window.wait_editor_text()
    bar = window.rect(*TAB_BAR)

    def tab_in_view(title):
        """The tab's place when it lies inside the strip and is drawn selected, else None."""
        node = accessibility.window("tabs")
        tabs = accessibility.find(node, name=title, role="push button") if node is not None else []
        if not tabs:
            return None
        place = accessibility.extents(tabs[0])
        if place.x < bar.x - EDGE or place.right > bar.right + EDGE:
            return None
        face = place.intersected(bar)
        return place if s.desktop.shot(face).share(face, SELECTED_FILL, 4) >= SELECTED_SHARE else None

    def places():
        node = accessibility.window("tabs")
        return [(accessibility.name(tab), tuple(accessibility.extents(tab)))
                for tab in accessibility.find(node, role="push button", match=lambda text: text.endswith(".py"))]

    def choose(name):
        editor = window.wait_editor_text()
        s.keys("ctrl+shift+o")
        window.wait_editor_covered(editor, "the Go to File palette")
        s.type(f"module_{name}")
        title = f"module_{name}.py"
        accessibility.wait_palette_row("tabs", title)
        s.keys("Return")
        wait_until(lambda: tab_in_view(title), f"the tab of {title} in view and selected",
                   last=lambda: f"the tab bar at {tuple(bar)}, the tabs at {places()}")

    for name in NAMES:
        choose(name)
    s.shot("last-tab-in-view")
    choose(NAMES[0])
    s.shot("first-tab-in-view")


run(body)
