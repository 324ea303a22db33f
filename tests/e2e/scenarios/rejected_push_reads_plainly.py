"""A push the remote rejects says so in a sentence, with Git's whole text readable beside it.

The branch has a commit of its own and the upstream another one. Push in
the Commit tool window fails; the status line says the push was rejected
and to pull first, and Git's own lines (the rejected ref, its hints) stand
whole in the panel, not clipped into the header.
"""

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.git_fixtures import diverged, git

SENTENCE = "Push rejected: the remote branch has commits that are not here yet. Pull, then push again."


def body(s):
    accessibility = Accessibility.of(s)
    project = diverged(s.app.home, "pushed")
    before = git(project, "rev-parse", "origin/main")
    window = s.open_project(project)
    window.activate()
    s.keys("ctrl+k")  # the Commit tool window

    def node():
        return accessibility.window("pushed")

    def push_button():
        top = node()
        for item in accessibility.find(top, name="Push", role="push button") if top else []:
            if accessibility.enabled(item):
                return item
        return None

    accessibility.click(s.desktop, wait_until(push_button, "the Commit tool window's Push"))

    def said():
        top = node()
        return top and accessibility.find(top, name=SENTENCE)

    wait_until(said, "the rejected push's sentence", seconds=60)
    s.shot("rejected")
    details = [text for text in accessibility.texts(node()) if "[rejected]" in text]
    assert details, "Git's text of the rejection is not shown"
    assert "main -> main" in details[0] and "hint:" in details[0], details[0]
    assert git(project, "rev-parse", "origin/main") == before


run(body)
