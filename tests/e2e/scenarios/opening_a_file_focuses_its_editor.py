"""A file the user opens gets the keyboard focus in its editor, wherever the focus was.

From the terminal: a click on a project-tree row, a file chosen in the Go to
File palette (opened from the menu) and a file made with File > New File…
each leave the focus in the editor, so the next keys type into the file and
the window's keys (Show Next Tab, Close Tab, Recent Files…) work at once.
"""

from corvel_e2e import run
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.project_window import TAB_BAR

# In the project window at its default size: the project tree's row of
# helpers.py, and the File and Navigate menus' titles.
HELPERS_ROW = (148, 207)
FILE_MENU = (73, 8)
NAVIGATE_MENU = (205, 8)


def typed_into_editor(s, window, terminal, text, what, replacing):
    """Types once the editor shows the file just opened (not `replacing`, the screen before)."""
    editor = window.wait_editor_text(f"the editor to settle before {what}", replacing=replacing)
    # The caret is at the file's start, on the current line's band, which
    # the editor area found by its background leaves out: watch from above it.
    window.wait_typed_into(editor.rect.translated(0, -30).part(0, 0, 1, 0.4), text, what, elsewhere=[terminal])
    return editor


def body(s):
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    accessibility = Accessibility(s)
    window = s.open_project(s.project())
    window.wait_editor_text()
    terminal = window.show_terminal()

    # A row of the project tree.
    before = s.desktop.shot()
    s.click(window, *HELPERS_ROW)
    typed_into_editor(s, window, terminal, "# from the tree", "typing after a click on helpers.py", before)
    s.shot("typed-after-the-tree")

    # A file chosen in the palette the menu opened.
    s.click(window, *window.relative(terminal.center))
    editor = window.wait_editor_text()
    before = s.desktop.shot()
    s.desktop.wait_opened(lambda: s.click(window, *NAVIGATE_MENU), "the Navigate menu", popup=True, wm_class="Corvel")
    s.keys("Down", "Return")
    window.wait_editor_covered(editor, "the Go to File palette")
    s.type("numbers")
    accessibility.wait_palette_row("demo", "numbers.py")
    s.keys("Return")
    typed_into_editor(s, window, terminal, "# from the palette", "typing after numbers.py was chosen", before)
    s.shot("typed-after-the-palette")

    # A file the New File prompt made: the window's keys work on it at once.
    s.click(window, *window.relative(terminal.center))
    tabs = window.rect(*TAB_BAR)
    before = s.desktop.shot()
    s.desktop.wait_opened(lambda: s.click(window, *FILE_MENU), "the File menu", popup=True, wm_class="Corvel")
    s.keys("Down", "Return")
    prompt = s.desktop.wait_window("the New File prompt", title="New File")
    # Mapped before it has the keyboard focus: keys before that go to the terminal.
    prompt.wait_active("the New File prompt to have the focus")
    s.keys("ctrl+a")
    s.type("fresh.py")
    s.keys("Return")
    prompt.wait_closed("the New File prompt to close")
    # The new file's tab and its empty editor, before the tab bar is taken
    # as it was before Show Next Tab.
    s.desktop.wait_pixels(None, lambda shot: s.desktop.changed_share(tabs, before, shot) >= 0.05
                          and window.find_editor(shot) and not window.editor_shows_text(shot),
                          "fresh.py's tab and its empty editor")
    s.shot("new-file")
    before = s.desktop.shot()
    s.keys("ctrl+shift+bracketright")
    s.desktop.wait_changed(tabs, before, "Show Next Tab after the New File prompt", share=0.05)
    # The next tab holds a file with text; Recent Files… opens from its editor.
    editor = window.wait_editor_text("the next tab's file")
    s.keys("ctrl+e")
    window.wait_editor_covered(editor, "the Recent Files palette from the editor")
    s.shot("recent-files")
    s.keys("Escape")
    window.wait_editor_text("the Recent Files palette to close")
    # The palette gave the focus back to the editor, where Close Tab works
    # (in the terminal Ctrl+W would erase a word).
    before = s.desktop.shot()
    s.keys("ctrl+w")
    s.desktop.wait_changed(tabs, before, "Close Tab after the palette closed", share=0.05)

run(body)
