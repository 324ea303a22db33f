"""Choosing the other editor engine in Settings shows the open file in it at once.

The editor column is rebuilt for the new engine; the open file must show in
it without choosing another tab, both ways, with Settings still open beside
the project window and after it closed.
"""

from corvel_e2e import run
from corvel_e2e.accessibility import Accessibility

# The engine menu's choices, as it names its current one.
ENGINES = ("ACE", "Native (Qt)")


def choose_engine(s, accessibility, steps, what, before_switch):
    """Picks the engine `steps` away in Settings > Editing, with Settings beside the editor.

    Returns the project window once it shows the file: looked up again, as Qt
    makes the window anew when the first web view comes into it.
    """
    # The Editing section and its engine menu, found where Settings shows
    # them, clicked with the pointer.
    settings = s.open_settings(accessibility, "Editing")
    # Off the editor, so that nothing but the switch repaints it.
    settings.move(900, 640)
    menu = accessibility.wait_control("Settings", what="the editor engine's menu", role="combo box",
                                      match=lambda text: text in ENGINES)
    before = s.desktop.shot()
    popup = s.desktop.wait_opened(lambda: s.click(settings, *settings.relative(menu.center)), "the engine menu",
                                  popup=True, wm_class="Corvel")
    s.desktop.wait_changed(popup.geometry(), before, "the engine menu's rows on screen", share=0.3)
    s.keys(*steps, "Return")
    popup.wait_closed("the engine menu to close")
    window = s.project_window("demo")
    # The column is rebuilt after the menu closes: the old editor may stay on
    # screen for a few frames more.
    editor = window.wait_editor_text(what, unlike=before_switch)
    s.shot(what.split(" to ")[0].replace(" ", "-"))
    settings.close()
    settings.wait_closed("the Settings window to close")
    return editor


def body(s):
    accessibility = Accessibility(s)
    window = s.open_project(s.project())
    web = window.wait_editor_text("the web editor to show main.py")

    # Each switch must change what the editor looks like (the native editor
    # has its own margins and colour), or the wait for it times out.
    native = choose_engine(s, accessibility, ["Down"], "the native editor to show main.py", web)
    back = choose_engine(s, accessibility, ["Up"], "the web editor to show main.py again", native)
    assert back.background == web.background, f"the web editor's background changed: {back} after {web}"


run(body)
