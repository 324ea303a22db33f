"""A pull with rebase that stops on a conflict is finished from the window.

The branch has a commit of its own and the upstream a conflicting one.
Pull with Rebase (the Git menu) stops with the file in conflict; the banner
offers Mark Resolved and Abort Rebase, and the toolbar names the branch
being rebased. Once the file is resolved and marked,
the commit button continues the rebase: the branch then holds both commits
in order, the repository has no rebase in progress and the banner is gone.
"""

import os

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.git_fixtures import diverged, git


def body(s):
    accessibility = Accessibility.of(s)
    project = diverged(s.app.home, "rebased")
    window = s.open_project(project)
    window.activate()
    s.keys("ctrl+k")  # the Commit tool window

    def node():
        return accessibility.window("rebased")

    def enabled(name, role="push button", showing=True):
        def found():
            top = node()
            for item in accessibility.find(top, name=name, role=role, showing=showing) if top else []:
                if accessibility.enabled(item):
                    return item
            return None
        return found

    top = wait_until(node, "the window's accessible")
    accessibility.choose(s.desktop, top, "Git", "Pull with Rebase")
    mark = wait_until(enabled("Mark Resolved"), "the conflict banner's Mark Resolved")
    assert os.path.isdir(os.path.join(project, ".git", "rebase-merge")), "no rebase stopped"
    assert wait_until(enabled("Abort Rebase"), "the banner's Abort Rebase")
    # The toolbar names the branch being rebased, not the detached commit.
    assert accessibility.find(top, name="Git actions for branch main", role="push button"), \
        [accessibility.name(item) for item in accessibility.find(top, role="push button")
         if accessibility.name(item).startswith("Git actions")]
    s.shot("conflict")
    with open(os.path.join(project, "a.py"), encoding="utf-8") as file:
        assert "<<<<<<<" in file.read()
    # The user's editor resolves the markers.
    with open(os.path.join(project, "a.py"), "w", encoding="utf-8") as file:
        file.write("value = 'mine and theirs'\n")
    accessibility.click(s.desktop, mark)
    cont = wait_until(enabled("Continue Rebase"), "the commit button to continue the rebase")
    assert wait_until(enabled("Abort Rebase"), "Abort Rebase offered while the rebase goes on")
    s.shot("resolved")
    accessibility.click(s.desktop, cont)

    def ended():
        return not os.path.exists(os.path.join(project, ".git", "rebase-merge")) and \
            not os.path.exists(os.path.join(project, ".git", "rebase-apply"))

    wait_until(ended, "the rebase to end")
    assert git(project, "symbolic-ref", "HEAD").strip() == "refs/heads/main"
    assert git(project, "log", "--format=%s", "main").split() == ["mine", "theirs", "base"]
    assert git(project, "show", "main:a.py") == "value = 'mine and theirs'\n"
    assert git(project, "status", "--porcelain") == ""

    def banner_gone():
        top = node()
        return top is not None and not accessibility.find(top, name="Abort Rebase", role="push button")

    wait_until(banner_gone, "the conflict banner to go")
    s.shot("rebased")


run(body)
