"""Git repositories for scenarios, made with the git command line."""

import os
import subprocess


def git(folder, *arguments):
    result = subprocess.run(["git", "-C", folder, *arguments], capture_output=True, text=True, timeout=60,
                            env={**os.environ, "GIT_CONFIG_NOSYSTEM": "1", "HOME": folder})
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
