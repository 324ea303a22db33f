"""A project window on a computer without Corvel Helper says what the helper would add in the real window,
and the docs' pictures of that come from it.

With main.py of the demo project open in the default (web) editor and no
helper running, the results dock's Terminal and the right column's Services
say the helper is required (the card's buttons whole in the narrow column),
and Set Up Helper… opens the sheet that sets it
up; closed, Settings › Source Accounts says the GitHub CLI runs through it. Each state must
change the pixels where it shows and show a text only it has, as assistive
technology reads it; when CORVEL_E2E_PICTURES names a folder, each is saved
there under the docs' picture name.
"""

from corvel_e2e import run
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, RIGHT, RIGHT_RAIL, RIGHT_SIDE, start
from corvel_e2e.settings import wait_text

# What the dock says without the helper, what Services says, and the sheet's title.
REQUIRED = "Corvel Helper is required"
SERVICES = "Set up the optional Corvel Helper before using Services."
SHEET = "Add Full Project Support"
# What Settings › Source Accounts says without the helper.
ACCOUNTS = "Corvel uses Helper to run GitHub CLI."


def body(s):
    views, _ = start(s, helper=False)
    views.open("window-dock-helper-required", views.press("Terminal", DOCK_BUTTONS), DOCK, REQUIRED)
    views.show("Services view", views.press("Services", RIGHT_RAIL), RIGHT, SERVICES)
    # The card's buttons wrap in the narrow column rather than run past its edge.
    views.wait_whole(("Set Up Helper…", "Check Again"), RIGHT, "the helper card's buttons")
    views.keep_part("window-right-column", views.window.rect(*RIGHT_SIDE))
    sheet = s.desktop.wait_opened(views.press_control("Set Up Helper…"), "the helper set-up sheet", wm_class="Corvel")
    views.keep_window("helper-setup-missing", sheet, SHEET)
    views.a.click(s.desktop, views.control("Close"))
    sheet.wait_closed("the helper set-up sheet to close")

    # Source Accounts runs the GitHub CLI through the helper.
    views.window.activate()
    settings = s.open_settings(views.a, "Source Accounts")
    wait_text(views.a, ACCOUNTS, "the Source Accounts section without the helper")
    views.keep_window("preferences-version-control-no-helper", settings)


run(body)
