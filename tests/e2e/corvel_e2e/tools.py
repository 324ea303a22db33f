"""Stand-ins for the command-line tools the programs run (docker, gcloud, aws, az).

Each is a small sh program in a folder put first on the PATH of the programs
the scenario starts (so before the helper starts). It logs its arguments,
one line a run, and answers a run whose arguments begin with one of its
answers' prefixes (the longest first) with that answer's output, error text
and exit status, as the real tool prints them; anything else says
"unexpected" and exits 64, which no real tool answers.
"""

import os
import shlex
from typing import NamedTuple

from .waits import wait_until


class Answer(NamedTuple):
    prefix: str  # the arguments, joined by spaces, that a run begins with
    out: str = ""
    error: str = ""
    status: int = 0


class Tools:
    """The stand-in tools of one scenario's App."""

    def __init__(self, app):
        self.folder = os.path.join(app.folder, "tools")
        os.makedirs(os.path.join(self.folder, "answers"), exist_ok=True)
        self.log = os.path.join(self.folder, "runs.log")
        self._sets = 0
        app.extra_env["PATH"] = self.folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")

    def set(self, tool, answers):
        """Makes `tool` answer with `answers` from its next run on (a run already going keeps its own)."""
        self._sets += 1
        script = ["#!/bin/sh",
                  # One write a line: the helper runs several tools at once.
                  f"line=$(printf '%s' {shlex.quote(tool)}; for a in \"$@\"; do printf ' [%s]' \"$a\"; done)",
                  f"printf '%s\\n' \"$line\" >> {shlex.quote(self.log)}",
                  'case "$*" in']
        for index, answer in enumerate(sorted(answers, key=lambda answer: -len(answer.prefix))):
            base = os.path.join(self.folder, "answers", f"{tool}-{self._sets}-{index}")
            for suffix, text in ((".out", answer.out), (".err", answer.error)):
                with open(base + suffix, "w", encoding="utf-8") as file:
                    file.write(text)
            script.append(f"  {shlex.quote(answer.prefix)}*) /bin/cat {shlex.quote(base + '.out')};"
                          f" /bin/cat {shlex.quote(base + '.err')} >&2; exit {answer.status};;")
        script += [f"  *) printf '%s\\n' \"$line\" >> {shlex.quote(self.log + '.unexpected')};"
                   ' echo "unexpected: $*" >&2; exit 64;;', "esac", ""]
        path = os.path.join(self.folder, tool)
        # Renamed into place: a run of the old program reads on from the file it opened.
        with open(path + ".new", "w", encoding="utf-8") as file:
            file.write("\n".join(script))
        os.chmod(path + ".new", 0o755)
        os.replace(path + ".new", path)

    def runs(self):
        """Every logged run, "tool [argument] [argument]…"."""
        return _lines(self.log)

    def wait_run(self, tool, *arguments):
        """Waits until `tool` was run with arguments beginning with `arguments`."""
        start = " ".join([tool, *(f"[{argument}]" for argument in arguments)])
        wait_until(lambda: any(run == start or run.startswith(start + " ") for run in self.runs()),
                   f"{start} to run", last=lambda: self.runs()[-12:])

    def unexpected(self):
        """The runs no answer was for."""
        return _lines(self.log + ".unexpected")


def _lines(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read().splitlines()
    except FileNotFoundError:
        return []
