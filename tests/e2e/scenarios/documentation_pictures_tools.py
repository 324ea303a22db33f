"""The terminal, the problems of a saved file and the version kept before the save show their content
in the real window, and the docs' pictures of them come from it.

With the README of a project with no main.py open in the default (web)
editor (so that no Python file is analysed as it opens), the Diagnostics
view says the project was not analysed yet, a loop typed in the results
dock's terminal prints its lines, and a line using a name nothing defines,
typed into greeter.py from Go to File and saved, lists its problem in the
Diagnostics view and leaves the version before it in Edit › Show Local
History.
Each must change the pixels where it shows and show a text only it has, as
assistive technology reads it; when CORVEL_E2E_PICTURES names a folder, the
window in each state is saved there under the docs' picture name (the
Diagnostics view's and the sources sheet's into its parent, docs/).
"""

from corvel_e2e import run
from corvel_e2e.fixtures import DEMO_FILES
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, EDITOR, start
from corvel_e2e.project_window import RESULTS_AREA

# The demo project with its main.py under another name and a README, which the window opens at the start
# instead: opening main.py analyses it a second later, which on a slow machine ends before Diagnostics is
# pressed and so leaves no "not analysed yet" to picture.
MODULE = "greeter.py"
FILES = {
    "README.md": "# demo\n\nGreets the world.\n",
    MODULE: DEMO_FILES["main.py"],
    "helpers.py": DEMO_FILES["helpers.py"].replace("from main import", "from greeter import"),
    **{name: text for name, text in DEMO_FILES.items() if name.startswith("tools/")},
}
# Typed into the terminal, and the last line it prints.
LOOP = 'for n in 1 2 3; do echo "line $n"; done'
PRINTED = "line 3"
# A line that uses a name nothing defines, typed at the module's end and saved.
BROKEN = "total = missing + 1"
# What the Diagnostics view says while it lists no problem: empty, not analysed yet, analysing.
NOT_ANALYSED = "The demo project has not been analyzed yet."
NOT_LISTED = ("No problems found", NOT_ANALYSED, "Analyzing demo")
# The Packages view, its button for other sources, that menu's Package Sources… row (drawn, not named for
# assistive technology) from its corner, the indexes added there and PyPI's own, which it refuses.
PACKAGES = "Search PyPI by package name or prefix."
MORE_SOURCES = "Install from another source or manage package indexes"
SOURCES_ROW = (60, 69)
SOURCES = ("https://a.example.com/simple", "https://b.example.com/simple/")
PYPI = "https://PyPI.org/simple/"
DEFAULT_REFUSAL = "PyPI is already the default package source."


def body(s):
    views, _ = start(s, s.project("demo", FILES))
    window = views.window
    text_area = window.rect(*RESULTS_AREA)

    views.open("language-problems-nothing", views.press("Diagnostics", DOCK_BUTTONS), DOCK, NOT_ANALYSED, beside=True)
    views.show("terminal's prompt", views.press("Terminal", DOCK_BUTTONS), DOCK, "New session", share=0.01)
    s.click(window, *window.relative(text_area.center))
    views.open("terminal-bash", lambda: (s.type(LOOP), s.keys("Return")), DOCK, PRINTED)

    views.show(MODULE, views.go_to_file(MODULE), EDITOR, MODULE)
    window.wait_editor_text(f"{MODULE} in the web editor")
    s.click(window, *window.relative(window.rect(*EDITOR).center))
    s.keys("ctrl+End", "Return")
    s.type(BROKEN)
    s.keys("ctrl+s")
    # The list's rows are drawn, not named for assistive technology: the view past its empty state.
    views.open("language-problems-list", views.press("Diagnostics", DOCK_BUTTONS), DOCK,
               lambda names: "Reanalyse" in names and not any(name.startswith(NOT_LISTED) for name in names),
               beside=True)

    # The version kept before that save, beside the file as it is now (its Restore offered).
    views.open("vcs-local-history-loaded",
               lambda: views.a.choose(s.desktop, views.top(), "Edit", "Show Local History"), EDITOR, "Restore")

    # The Packages view's Package Sources… adds two indexes and refuses PyPI, the default, typed again.
    views.show("Packages view", views.press("Packages", DOCK_BUTTONS), DOCK, PACKAGES)
    more = views.described(MORE_SOURCES)
    menu = views.open_menu("the other sources menu", lambda: views.a.click(s.desktop, more))
    sheet = s.desktop.wait_opened(lambda: s.click(menu, *SOURCES_ROW), "the Package Sources sheet", wm_class="Corvel",
                                  popup=False)
    sheet.wait_active()
    for index in SOURCES:
        s.type(index)
        s.keys("Return")
        views.wait_named(index.rstrip("/"), "the sheet's list")
    s.type(PYPI)
    s.keys("Return")
    views.keep_window("packages-sources-sheet-refusal", sheet, DEFAULT_REFUSAL, beside=True)


run(body)
