"""Choosing the other editor engine in Settings shows the open file in it at once.

The editor column is rebuilt for the new engine; the open file must show in
it without choosing another tab, both ways, with Settings still open beside
the project window and after it closed.
"""

from corvel_e2e import run

# In the Settings window: the Editing section in its list, and the engine's
# menu in that section.
EDITING_SECTION = (65, 100)
ENGINE_MENU = (592, 94)


def choose_engine(s, steps, what):
    """Picks the engine `steps` away in Settings > Editing, with Settings beside the editor.

    Returns the project window once it shows the file: looked up again, as Qt
    makes the window anew when the first web view comes into it.
    """
    s.keys("ctrl+comma")
    settings = s.desktop.wait_window("the Settings window", title=lambda t: t == "Settings")
    settings.activate()
    # Off the editor, so that nothing but the switch repaints it.
    settings.move(900, 640)
    s.click(settings, *EDITING_SECTION)
    before = s.desktop.shot()
    s.click(settings, *ENGINE_MENU)
    popup = s.desktop.wait_window("the engine menu", popup=True, wm_class="Corvel")
    s.desktop.wait_changed(popup.geometry(), before, "the engine menu's rows on screen", share=0.3)
    s.keys(*steps, "Return")
    popup.wait_closed("the engine menu to close")
    window = s.project_window("demo")
    editor = window.wait_editor_text(what)
    s.shot(what.split(" to ")[0].replace(" ", "-"))
    settings.close()
    settings.wait_closed("the Settings window to close")
    return editor


def body(s):
    window = s.open_project(s.project())
    web = window.wait_editor_text("the web editor to show main.py")

    native = choose_engine(s, ["Down"], "the native editor to show main.py")
    assert (native.background, native.rect) != (web.background, web.rect), \
        f"the editor looks as before the switch: {native}"
    back = choose_engine(s, ["Up"], "the web editor to show main.py again")
    assert back.background == web.background, f"the web editor's background changed: {back} after {web}"


run(body)
