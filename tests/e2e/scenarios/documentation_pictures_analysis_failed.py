"""An analysis pyright refuses reads pyright's own words in the Diagnostics view, and the docs' picture of
that failure comes from the real window.

The demo project is analysed once by itself (opening main.py at the start
analyses it, which the Diagnostics view shows as the latest analysis); then
an argument pyright does not take is typed as the Analyze task's argument in
Project Settings › Tasks and saved, and Analyze Again fails. The view must
say what pyright printed first on its standard error, as assistive
technology reads it, and nothing of what the toolchain's node says of its
own flags before it. When CORVEL_E2E_PICTURES names a folder, the window
then is saved into its parent, docs/.
"""

from corvel_e2e import run, wait_until
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, LEFT_RAIL, start

# The argument, and what pyright says of it first on its standard error.
REFUSED = "--strict"
PYRIGHT_SAYS = "Unexpected option --strict."
# What node prints before it for the "--jitless" the analysis runs it with.
NODE_SAYS = "disabling flag"
ANALYSED = "No problems found in demo."


def project_tasks_argument(s, views, argument):
    """Types `argument` as the Analyze task's in Project Settings › Tasks, then saves."""
    views.press("Project Settings", LEFT_RAIL)()
    dialog = s.desktop.wait_window("the Project Settings window", title=lambda text: text == "Corvel",
                                   wm_class="Corvel")
    a = views.a

    def dialog_node():
        return next((top for top in a.children(a.application()) if a.role(top) == "dialog" and a.showing(top)), None)

    def part(name, role=None):
        """The dialog's enabled part `name` (its tabs are checkable buttons)."""
        top = dialog_node()
        found = [node for node in a.find(top, name=name, role=role) if a.enabled(node)] if top else []
        return found[0] if found else None

    a.click(s.desktop, wait_until(lambda: part("Tasks"), "the Project Settings tab 'Tasks'"))
    a.click(s.desktop, wait_until(lambda: part("Analyze", "text"), "the Analyze task's argument field"))
    s.type(argument)
    wait_until(lambda: argument in a.contents(dialog_node()), f"the Analyze task's argument field to hold {argument!r}",
               last=lambda: a.contents(dialog_node()))
    a.click(s.desktop, wait_until(lambda: part("Save", "push button"), "the Project Settings window's Save"))
    dialog.wait_closed("the Project Settings window to close once saved")


def body(s):
    views, _ = start(s)
    # The view shows its analyse button at once: "Analyze Now" until the analysis of main.py (begun as
    # it opened) has ended, which a slow machine may already have seen end.
    views.show("Diagnostics view", views.press("Diagnostics", DOCK_BUTTONS), DOCK,
               lambda names: "Analyze Now" in names or "Analyze Again" in names)
    views.mark(ANALYSED, "the Diagnostics view once main.py's analysis ended", seconds=90)

    project_tasks_argument(s, views, REFUSED)
    views.window.activate()
    views.open("language-problems-failed", views.press("Analyze Again", DOCK), DOCK, PYRIGHT_SAYS, beside=True)
    top = views.top()
    node_lines = [text for text in views.a.texts(top) + views.a.contents(top) if NODE_SAYS in text]
    assert not node_lines, f"the Diagnostics view reads node's own line: {node_lines}"


run(body)
