"""Corvel started with nothing to open and no project opened before shows the launcher's empty list,
and an API key saved in Settings goes into the desktop's keyring; the docs' pictures of both come from
the real windows.

The desktop's session bus has gnome-keyring's Secret Service, unlocked, as
a desktop session gives it. The launcher a first start without a project
shows lists the included examples; once each is removed from its row's
menu, it must say it has no workspaces yet. From it, Settings › AI Providers saves a
Gemini key typed into its field, which must say it went into the keyring
(the Secret Service), and shown again, the section reads it back from there.
Each state must change the pixels where it shows and show a text only it
has, as assistive technology reads it; when CORVEL_E2E_PICTURES names a
folder, the window in each state is saved there under the docs' picture
name.
"""

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.pictures import Views
from corvel_e2e.settings import wait_text

LAUNCHER_TITLE = "Welcome to Corvel"
EMPTY = "No workspaces yet"
WELCOME_TITLE = "Welcome, Corvel Tester"
# The key typed, what the section says once the keyring holds it, and once it read it back.
KEY = "gk-docs-4d1f8a2b9c7e5a3f"
SAVED = "API key saved securely in your keyring (Secret Service)."
CONFIGURED = "API key configured"
# The roles of the section's provider buttons and its other buttons.
BUTTONS = ("push button", "toggle button", "check box", "radio button")


def body(s):
    s.app.set_defaults(**{"Corvel.TesterTicketsTipDismissed": True})
    s.app.start_keyring()
    accessibility = Accessibility(s)
    s.app.start_helper()
    s.app.start()
    welcome = s.desktop.wait_window("the tester welcome window", title=WELCOME_TITLE)
    welcome.close()
    welcome.wait_closed("the tester welcome window to close")
    launcher = s.desktop.wait_window("the project launcher", title=LAUNCHER_TITLE)
    launcher.activate()
    views = Views(s, accessibility, launcher, title=LAUNCHER_TITLE)
    # A first start lists the included examples: each row's menu removes it, until none is left.
    def rows():
        return accessibility.find(views.top(), role="list item", hidden_parts=False)

    listed = wait_until(rows, "the launcher to list the examples")
    while listed:
        menu = views.open_menu("a launcher row's menu", lambda: accessibility.click(s.desktop, listed[0], button=3))
        # The menu's one row, Remove from Projects (drawn, not named for assistive technology).
        s.click(menu, 0.5, 0.5)
        menu.wait_closed("the row's menu to close")
        count = len(listed)
        wait_until(lambda: len(rows()) < count, "the launcher to drop the row")
        listed = rows()
    views.wait_named(EMPTY, "the launcher's list")
    views.keep_window("launcher-empty", launcher, EMPTY)

    settings = s.open_settings(accessibility, "AI Providers")
    wait_text(accessibility, "Choose where the AI Assistant runs", "the AI Providers section")

    def part(name=None, roles=BUTTONS):
        def found():
            node = accessibility.window("Settings")
            for candidate in accessibility.find(node, name=name, hidden_parts=False) if node else []:
                if accessibility.role(candidate) in roles:
                    return candidate
            return None

        return wait_until(found, f"the Settings window's {name or roles[0]!r}")

    def gemini():
        shown = s.desktop.shot(settings.geometry())
        accessibility.click(s.desktop, part("Gemini"))
        s.desktop.wait_changed(settings.geometry(), shown, "the Gemini card drawn", share=0.005)
        return wait_text(accessibility, "Create API Key", "the Gemini card")

    texts = gemini()
    assert CONFIGURED not in texts, f"a Gemini key before one was saved: {texts}"
    accessibility.click(s.desktop, part(roles=("password text", "text")))
    s.type(KEY)
    accessibility.click(s.desktop, part("Save Key"))
    wait_text(accessibility, SAVED, "the key saved in the keyring")

    # Shown again, the section is made afresh and reads the key from the keyring.
    for section, mark in (("General", "Settings Scope"), ("AI Providers", "Choose where the AI Assistant runs")):
        shown = s.desktop.shot(settings.geometry())
        row = accessibility.wait_control("Settings", section, f"the {section} section in Settings")
        s.click(settings, *settings.relative(row.center))
        s.desktop.wait_changed(settings.geometry(), shown, f"the {section} section drawn", share=0.02)
        wait_text(accessibility, mark, f"the {section} section")
    gemini()
    texts = wait_text(accessibility, CONFIGURED, "the Gemini card with the stored key")
    assert SAVED not in texts and "Replace Key" in texts, f"the section did not read the key afresh: {texts}"
    views.keep_window("preferences-aiProviders-stored-key", settings, CONFIGURED)


run(body)
