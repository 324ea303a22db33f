"""Git repositories for scenarios, made with the git command line."""

import os
import subprocess


def _run(folder, arguments):
    return subprocess.run(["git", "-C", folder, *arguments], capture_output=True, text=True, timeout=60,
                          env={**os.environ, "GIT_CONFIG_NOSYSTEM": "1", "HOME": folder})


def git(folder, *arguments):
    result = _run(folder, arguments)
    assert result.returncode == 0, f"git {' '.join(arguments)}: {result.stdout}{result.stderr}"
    return result.stdout


def identify(folder):
    git(folder, "config", "user.name", "Corvel Tester")
    git(folder, "config", "user.email", "tester@example.invalid")


def committed(folder, files):
    """A new repository in `folder` whose one commit on main, "base", holds `files` ({name: text})."""
    os.makedirs(folder, exist_ok=True)
    git(folder, "init", "-q", "-b", "main")
    identify(folder)
    for name, text in files.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
            file.write(text)
    git(folder, "add", ".")
    git(folder, "commit", "-q", "-m", "base")
    return folder


# What the demo project's history starts with, and a change of helpers.py made after it.
DEMO_SUBJECT = "Start the demo"
HELPERS_CHANGE = "\n\ndef whisper(name):\n    return greeting(name).lower()\n"


def demo_repository(folder):
    """The demo project written in `folder` as a repository whose one commit, DEMO_SUBJECT, holds
    it, with helpers.py changed since (HELPERS_CHANGE appended)."""
    committed(folder, {})
    git(folder, "commit", "-q", "--amend", "-m", DEMO_SUBJECT)
    with open(os.path.join(folder, "helpers.py"), "a", encoding="utf-8") as file:
        file.write(HELPERS_CHANGE)
    return folder


def diverged(home, name):
    """A project under ~/Projects/`name` with a commit of its own on main, whose upstream (a bare
    repository beside it) has another one changing the same line of a.py."""
    seed = os.path.join(home, "seed")
    upstream = os.path.join(home, "upstream.git")
    project = os.path.join(home, "Projects", name)
    committed(seed, {"a.py": "value = 'base'\n", "b.py": "other = 1\n"})
    git(home, "clone", "-q", "--bare", seed, upstream)
    git(seed, "remote", "add", "origin", upstream)
    git(home, "clone", "-q", upstream, project)
    identify(project)
    with open(os.path.join(seed, "a.py"), "w", encoding="utf-8") as file:
        file.write("value = 'theirs'\n")
    git(seed, "commit", "-q", "-am", "theirs")
    git(seed, "push", "-q", "origin", "main")
    with open(os.path.join(project, "a.py"), "w", encoding="utf-8") as file:
        file.write("value = 'mine'\n")
    git(project, "commit", "-q", "-am", "mine")
    return project


def git_may_fail(folder, *arguments):
    """Runs git as `git` does and returns its exit status (a merge that stops on a conflict)."""
    return _run(folder, arguments).returncode


# The line of helpers.py both branches of `merging` change.
SHOUT = "    return greeting(name).upper()\n"


def merging(folder):
    """The demo project written in `folder` as a repository stopped in a merge: helpers.py conflicts
    (main and the branch "feature" changed the same line), and beside it README.md is changed,
    tools/numbers.py renamed to tools/maths.py, settings.toml deleted and notes/ untracked."""
    for name, text in {"README.md": "# Demo\n", "settings.toml": "[demo]\n"}.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
            file.write(text)
    committed(folder, {})
    git(folder, "commit", "-q", "--amend", "-m", DEMO_SUBJECT)
    helpers = os.path.join(folder, "helpers.py")
    with open(helpers, encoding="utf-8") as file:
        original = file.read()
    assert SHOUT in original, "helpers.py has the line both branches change"
    git(folder, "checkout", "-q", "-b", "feature")
    for branch, line in (("feature", "    return greeting(name).upper() + '!'\n"),
                         ("main", "    return greeting(name).upper() + '?'\n")):
        if branch == "main":
            git(folder, "checkout", "-q", "main")
        with open(helpers, "w", encoding="utf-8") as file:
            file.write(original.replace(SHOUT, line))
        git(folder, "commit", "-q", "-am", f"Shout on {branch}")
    assert git_may_fail(folder, "merge", "-q", "feature") != 0, "the merge stops on helpers.py"
    with open(os.path.join(folder, "README.md"), "a", encoding="utf-8") as file:
        file.write("\nGreets people.\n")
    git(folder, "mv", "tools/numbers.py", "tools/maths.py")
    git(folder, "rm", "-q", "settings.toml")
    os.makedirs(os.path.join(folder, "notes"))
    with open(os.path.join(folder, "notes", "todo.txt"), "w", encoding="utf-8") as file:
        file.write("Say goodbye too.\n")
    return folder


def helper_run(folder, *arguments, read=False):
    """The arguments of corvel-helper's run of git `arguments` in `folder` (`read`: one that only
    reads the repository), as a stand-in git (corvel_e2e.tools) is asked them."""
    fixed = ["--no-pager", "-c", "color.ui=never", "-C", folder]
    return [*fixed, *(["--no-optional-locks"] if read else []), *arguments]
