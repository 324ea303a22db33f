"""Settings › Source Accounts manages the GitHub CLI's accounts through the helper, and the docs' pictures
of it come from it.

With a stand-in gh first on the PATH (and a stand-in xdg-open for the
device page it opens) and main.py open in the default (web) editor, the
section from Settings lists gh's two accounts, one signed in and active,
one whose token was refused, beside the global Git identity. Each account's
Sign Out, answered in its question, signs it out through gh, and the section
says no account is connected; Sign in with GitHub then holds the section
while gh waits for the browser (the one-time code's page opened), and the
sign-in that failed meanwhile shows gh's error under it. Each state must
change the pixels of the window and show a text only it has, as assistive
technology reads it, and gh may be run only with arguments it has an answer
for; when CORVEL_E2E_PICTURES names a folder, the Settings window in each
state is saved there under the docs' picture name.
"""

import os

from corvel_e2e import github_fixtures as github
from corvel_e2e import run, wait_until
from corvel_e2e.pictures import start
from corvel_e2e.settings import wait_text
from corvel_e2e.tools import Answer, Tools

# The global Git identity the section shows and edits.
IDENTITY = "[user]\n\tname = Ada Lovelace\n\temail = ada@example.org\n"
# What each state shows.
ACCOUNTS = ("@octocat", "@hubot", "Connected · SSH", "Authentication could not be verified")
NO_ACCOUNT = "No GitHub account is connected"
SIGNING_IN = "Complete sign-in in your browser if prompted."
FAILED = "failed to authenticate via web browser"
# The sign-out question and its button.
QUESTION = "Sign Out of GitHub?"
SIGN_OUT = "Sign Out"
# The gate the stand-in's sign-in holds for, as the browser would.
BROWSER = "browser"
# How much of the window a step changes at least: a row of the section added or gone, or (signing in)
# only a note beside the greyed buttons.
ROW = 0.02
NOTE = 0.001


def body(s):
    tools = Tools(s.app)
    tools.set("gh", github.two_accounts(then=tools.prepare("gh", github.one_account(
        then=tools.prepare("gh", github.signed_out(hold=BROWSER))))))
    tools.set("xdg-open", [Answer(github.DEVICE_PAGE)])
    with open(os.path.join(s.app.home, ".gitconfig"), "w", encoding="utf-8") as file:
        file.write(IDENTITY)
    views, _ = start(s)
    a = views.a
    settings = s.open_settings(a, "Source Accounts")
    for mark in ACCOUNTS:
        wait_text(a, mark, "gh's accounts in Source Accounts")
    wait_until(lambda: any("Ada Lovelace" in text for text in a.contents(a.window("Settings"))),
               "the Git identity in its field")
    views.keep_window("preferences-version-control-accounts", settings)

    def texts():
        return a.texts(a.window("Settings"))

    def step(what, trigger, shown, share=ROW):
        """Does `trigger` and waits until `shown` holds for the Settings window's texts and at least
        `share` of the window changed."""
        before = s.desktop.shot()
        trigger()
        wait_until(lambda: shown(texts()), what, last=texts)
        s.desktop.wait_changed(settings.geometry(), before, f"{what} drawn", share=share)

    def sign_out(login, row, shown):
        """Signs `login` out from the Sign Out of the `row`th account (the active one first), answering
        the question it asks, until `shown` holds."""
        def answered():
            buttons = wait_until(lambda: sorted(a.find(a.window("Settings"), name=SIGN_OUT, role="push button",
                                                       hidden_parts=False), key=lambda node: a.extents(node).y)[row:],
                                 f"{login}'s Sign Out")
            question = s.desktop.wait_opened(lambda: a.click(s.desktop, buttons[0]),
                                             f"the question about signing {login} out", wm_class="Corvel")
            views.wait_named(QUESTION, "the sign-out question")
            a.click(s.desktop, views.button_in(question, SIGN_OUT))
            question.wait_closed(f"the question about signing {login} out to close")
            tools.wait_run("gh", "auth", "logout", "--hostname", github.HOST, f"--user={login}")

        step(f"{login} signed out", answered,
             lambda now: shown(now) and not any(f"@{login}" in text for text in now))

    def holds(mark):
        return lambda now: any(mark in text for text in now)

    # The account whose token was refused goes first, then the one left; gh then has none.
    sign_out("hubot", 1, holds("@octocat"))
    sign_out("octocat", 0, holds(NO_ACCOUNT))
    views.keep_window("preferences-version-control-no-account", settings)

    # The sign-in waits for the browser, whose device page the one-time code opened.
    step("the sign-in under way", views.press_control("Sign in with GitHub"), holds(SIGNING_IN), share=NOTE)
    tools.wait_run("gh", *github.SIGN_IN.split())
    tools.wait_run("xdg-open", github.DEVICE_PAGE)
    views.keep_window("preferences-version-control-signing-in", settings)
    step("the failed sign-in", lambda: tools.release(BROWSER), holds(FAILED))
    views.keep_window("preferences-version-control-error", settings)

    assert not tools.unexpected(), f"runs no stand-in answers: {tools.unexpected()}"


run(body)
