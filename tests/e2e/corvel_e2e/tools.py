"""Stand-ins for the command-line tools the programs run (docker, gcloud, aws, az, gh).

Each is a small sh program in a folder put first on the PATH of the programs
the scenario starts (so before the helper starts). It logs its arguments,
one line a run, and answers a run whose arguments begin with one of its
answers' prefixes (the longest first) with that answer's output, error text
and exit status, as the real tool prints them; anything else says
"unexpected" and exits 64, which no real tool answers.

An answer may wait for a gate the scenario opens before it ends (`hold`: a
run that takes as long as the person on the other end, such as a sign-in in
the browser), and may change what the tool answers from its next run on
(`then`: a run that changes the tool's state, such as a sign-out).

A tool that stands in for a few of its runs only (git, python3) passes every
other run to the real program (`real`), and an answer held at a gate may
then go on as the real run (`passes`): the state it held is the real one's
until the scenario opens the gate.
"""

import os
import shlex
from typing import NamedTuple

from .waits import wait_until

# How long, in seconds, a held run waits for its gate at most.
HOLD_LIMIT = 600


class Answer(NamedTuple):
    prefix: str  # the arguments, joined by spaces, that a run begins with
    out: str = ""
    error: str = ""
    status: int = 0
    hold: str = ""  # a gate (Tools.release) the run waits for once it wrote `out` and `error`
    held_error: str = ""  # the error text it writes once the gate opened
    then: str = ""  # the program (Tools.prepare) the tool becomes once this run answered
    passes: bool = False  # once the gate opened, the run is the real program's (Tools.set's `real`)


class Tools:
    """The stand-in tools of one scenario's App."""

    def __init__(self, app):
        self.folder = os.path.join(app.folder, "tools")
        for sub in ("answers", "gates", "next"):
            os.makedirs(os.path.join(self.folder, sub), exist_ok=True)
        self.log = os.path.join(self.folder, "runs.log")
        self._sets = 0
        app.extra_env["PATH"] = self.folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")

    def set(self, tool, answers, real=None):
        """Makes `tool` answer with `answers` from its next run on (a run already going keeps its own);
        with `real`, the path of the real program, a run no answer is for is that program's."""
        # Renamed into place: a run of the old program reads on from the file it opened.
        os.replace(self.prepare(tool, answers, real), os.path.join(self.folder, tool))

    def prepare(self, tool, answers, real=None):
        """Writes the program that answers with `answers` (and passes the other runs to `real`), not yet
        in place; returns its path, for an answer's `then`."""
        self._sets += 1
        path = os.path.join(self.folder, tool)
        script = ["#!/bin/sh",
                  # One write a line: the helper runs several tools at once.
                  f"line=$(printf '%s' {shlex.quote(tool)}; for a in \"$@\"; do printf ' [%s]' \"$a\"; done)",
                  f"printf '%s\\n' \"$line\" >> {shlex.quote(self.log)}",
                  'case "$*" in']
        for index, answer in enumerate(sorted(answers, key=lambda answer: -len(answer.prefix))):
            base = os.path.join(self.folder, "answers", f"{tool}-{self._sets}-{index}")
            for suffix, text in ((".out", answer.out), (".err", answer.error), (".held", answer.held_error)):
                with open(base + suffix, "w", encoding="utf-8") as file:
                    file.write(text)
            steps = [f"/bin/cat {shlex.quote(base + '.out')};", f"/bin/cat {shlex.quote(base + '.err')} >&2;"]
            if answer.hold:
                # Bounded, so that a scenario that failed before opening it leaves no run behind for long.
                gate = shlex.quote(self._gate(answer.hold))
                steps += [f"n=0; while [ ! -e {gate} ] && [ $n -lt {HOLD_LIMIT * 20} ]; do sleep 0.05; n=$((n+1));"
                          " done;",
                          f"/bin/cat {shlex.quote(base + '.held')} >&2;"]
            if answer.passes:
                assert real, f"an answer of {tool} passes on to the real program, but none was given"
                steps.append(f"exec {shlex.quote(real)} \"$@\";")
            if answer.then:
                steps.append(f"/bin/mv -f {shlex.quote(answer.then)} {shlex.quote(path)};")
            script.append(f"  {shlex.quote(answer.prefix)}*) {' '.join(steps)} exit {answer.status};;")
        if real:
            script += [f'  *) exec {shlex.quote(real)} "$@";;', "esac", ""]
        else:
            script += [f"  *) printf '%s\\n' \"$line\" >> {shlex.quote(self.log + '.unexpected')};"
                       ' echo "unexpected: $*" >&2; exit 64;;', "esac", ""]
        prepared = os.path.join(self.folder, "next", f"{tool}-{self._sets}")
        with open(prepared, "w", encoding="utf-8") as file:
            file.write("\n".join(script))
        os.chmod(prepared, 0o755)
        return prepared

    def release(self, gate):
        """Opens the gate `gate`: the runs holding for it answer."""
        open(self._gate(gate), "w", encoding="utf-8").close()

    def _gate(self, name):
        return os.path.join(self.folder, "gates", name)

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
