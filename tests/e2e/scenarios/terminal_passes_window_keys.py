"""With the keyboard focus in the terminal, the window's keys still reach the window.

A shell reads plain keys and the Ctrl keys that make control characters;
Ctrl+Shift+O (Go to File…) and Ctrl+, (Settings…) make none and must open
the palette and the Settings window instead of being typed into the shell.
Once the palette closes, typing goes to the terminal again.
"""

from corvel_e2e import run


def body(s):
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    window = s.open_project(s.project())
    editor = window.wait_editor_text()
    terminal = window.show_terminal()
    s.shot("terminal")

    s.keys("ctrl+shift+o")
    window.wait_editor_covered(editor, "the Go to File palette over the editor")
    s.shot("palette-from-the-terminal")
    s.keys("Escape")
    window.wait_editor_text("the palette to close")
    window.wait_typed_into(terminal, "echo back", "the terminal to have the keys again",
                           elsewhere=[editor.rect.part(0, 0, 1, 0.4)])

    s.keys("ctrl+comma")
    settings = s.desktop.wait_window("the Settings window from the terminal", title=lambda t: t == "Settings")
    s.shot("settings-from-the-terminal")
    settings.close()
    settings.wait_closed("the Settings window to close")


run(body)
