"""The find panel's states and the questions about unsaved edits show in the real window,
and the docs' pictures of them come from it.

With main.py of the demo project open in the default (web) editor, Search
Workspace (Ctrl+Shift+F) shows its introduction, the matches of a query, a
query without matches and one past the search's limit; its replace row
asks before Replace All and says what it replaced. Then main.py is edited
without saving: the tab says so, File › Reload From Disk asks before
discarding the edits, closing the window asks to save them, and a change
made on disk meanwhile asks what to keep. Each state must change the pixels
where it shows and show a text only it has, as assistive technology reads
it; when CORVEL_E2E_PICTURES names a folder, each is saved there under the
docs' picture name.
"""

import os

from corvel_e2e import run
from corvel_e2e.fixtures import DEMO_FILES
from corvel_e2e.pictures import LEFT_UPPER, start
from corvel_e2e.project_window import TAB_BAR

# The demo project and a module whose one word the search finds more often
# than it lists.
FILES = dict(DEMO_FILES, **{"data/constants.py": "".join(f"VALUE_{index} = 'repeated'\n" for index in range(41))})
# What the panel says before a query, of none, and past its limit.
INTRODUCTION = "Search and replace across"
NO_MATCH = "No matches for"
LIMITED = "Search was limited."
# The query replaced across the project, and its replacement (the program still runs).
QUERY = "greeting"
REPLACEMENT = "salutation"
# A point on main.py's text in the editor.
EDITOR_TEXT = (0.5, 0.3)
# The line typed into main.py and the one written on disk behind the editor's back.
EDIT = "# edited in the editor"
ON_DISK = "\n# changed on disk\n"


def matches(names):
    """Whether the find panel lists matches: its rows and count are drawn, not named for assistive
    technology, so this is the panel's query field showing without its introduction or empty state."""
    return "Clear" in names and not any(text.startswith((INTRODUCTION, NO_MATCH, LIMITED)) for text in names)


def search(s, views):
    """The find panel's states, from its key to a Replace All."""
    def query(text):
        return lambda: (s.keys("ctrl+a"), s.type(text))

    views.open("window-find-introduction", lambda: s.keys("ctrl+shift+f"), LEFT_UPPER, INTRODUCTION)
    views.open("window-find-results", query(QUERY), LEFT_UPPER, matches)
    views.open("window-find-no-matches", query("zebra"), LEFT_UPPER, NO_MATCH)
    views.open("window-find-limit", query("repeated"), LEFT_UPPER, LIMITED)
    views.show("matches again", query(QUERY), LEFT_UPPER, matches)
    views.show("replace row", views.press("Show Replace", LEFT_UPPER), LEFT_UPPER, "All", share=0.01)
    # The focus is in the replace field once the query has matches.
    s.type(REPLACEMENT)
    confirmation = s.desktop.wait_opened(views.press("All", LEFT_UPPER), "the Replace All question",
                                         wm_class="Corvel")
    views.wait_named("Replace All", "the Replace All question")
    views.rest_pointer()
    geometry = views.window.geometry()
    s.desktop.wait_steady(geometry, "the window under the Replace All question to settle")
    s.picture("window-find-confirmation", views.window.shot())
    views.show("replaced banner", views.press_control("Replace All"), LEFT_UPPER, "Replaced")
    confirmation.wait_closed("the Replace All question to close")
    views.keep("window-find-replace-banner")


def alert(s, views, name, trigger, mark):
    """Does `trigger`, keeps the alert it opens as the picture `name` and answers it with Escape."""
    shown = s.desktop.wait_opened(trigger, f"the {name} alert", wm_class="Corvel")
    views.keep_window(name, shown, mark)
    s.keys("Escape")
    shown.wait_closed(f"the {name} alert to close")
    views.window.activate()


def unsaved(s, accessibility, views, folder):
    """The questions about main.py's unsaved edits."""
    window = views.window
    # Into the editor's text (the replace left the caret on the file's last line), then to its start.
    s.click(window, *EDITOR_TEXT)
    s.keys("ctrl+Home")
    # The tab's mark of unsaved edits changes the tab bar.
    views.open("window-tabs-dirty", lambda: (s.type(EDIT), s.keys("Return")), TAB_BAR, "main.py", share=0.002)
    alert(s, views, "window-alert-discard-unsaved-changes",
          lambda: accessibility.choose(s.desktop, views.top(), "File", "Reload From Disk"), "Discard Unsaved Changes?")
    alert(s, views, "window-alert-save-changes", window.close, "Save Changes?")

    def change_on_disk():
        with open(os.path.join(folder, "main.py"), "a", encoding="utf-8") as file:
            file.write(ON_DISK)

    alert(s, views, "window-alert-file-changed-on-disk", change_on_disk, "File Changed on Disk")


def body(s):
    folder = s.project("demo", FILES)
    views, _ = start(s, folder)
    accessibility = views.a
    search(s, views)
    unsaved(s, accessibility, views, folder)


run(body)
