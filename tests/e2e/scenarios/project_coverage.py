"""Project coverage measures the whole project, whichever file is open.

The project has three files: a module its tests cover in part, one they
never import (main.py, which the window opens), and the tests. Corvel runs
the coverage through its helper from the Coverage tool window's Run; the
total it shows is the one coverage.py gives for the project run the same
way, not the open file's.
"""

import os
import re
import shutil
import subprocess

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility

FILES = {
    "calc.py": '''\
        def add(a, b):
            return a + b


        def classify(n):
            if n < 0:
                return "negative"
            if n == 0:
                return "zero"
            return "positive"


        def ratio(a, b):
            if b == 0:
                raise ZeroDivisionError("b is zero")
            return a / b
        ''',
    "main.py": '''\
        from calc import ratio


        def line(a, b):
            return f"{a}/{b} = {ratio(a, b):.2f}"


        def table(pairs):
            return "\\n".join(line(a, b) for a, b in pairs)
        ''',
    "tests/test_calc.py": '''\
        from calc import add, classify


        def test_add():
            assert add(2, 3) == 5


        def test_classify():
            assert classify(5) == "positive"
        ''',
}
# What the helper leaves out of every coverage run.
OMIT = ("--omit=*/.venv/*,*/venv/*,*/.env/*,*/env/*,*/.corvel-packages/*,*/.corvel-run/*,"
        "*/site-packages/*,*/dist-packages/*,*/build/*,*/dist/*")
SUMMARY = re.compile(r"^(Project|Current file) coverage · (\d+)%$")


def coverage_py_total(folder, env):
    """The statement total of coverage.py's report over a copy of the project, run as the helper runs it.

    The window's total counts statements (covered over all, rounded), from
    the report's rows; per file the same.
    """
    copy = folder + "-measured"
    shutil.copytree(folder, copy)
    python = shutil.which("python3", path=env["PATH"])
    for arguments in (["run", "--branch", "--source=.", OMIT, "-m", "pytest", "-q"], ["report", "-m", OMIT]):
        result = subprocess.run([python, "-m", "coverage", *arguments], cwd=copy, env=env, capture_output=True,
                                text=True, timeout=120)
        assert result.returncode == 0, f"coverage {arguments[0]}: {result.stdout}{result.stderr}"
    shutil.rmtree(copy)
    rows = {name: (int(statements), int(missed)) for name, statements, missed in
            re.findall(r"^(\S+\.py)\s+(\d+)\s+(\d+)\s", result.stdout, re.M)}
    assert len(rows) == 3, result.stdout

    def percent(statements, missed):
        return round((statements - missed) * 100 / statements) if statements else 100

    total = percent(sum(s for s, _ in rows.values()), sum(m for _, m in rows.values()))
    return total, {name: percent(*counts) for name, counts in rows.items()}


def body(s):
    # The helper's python3 is Debian's, which has pytest and coverage.py.
    os.environ["PATH"] = "/usr/bin:" + os.environ.get("PATH", "")
    accessibility = Accessibility.of(s)
    folder = s.project("measured", FILES)
    expected, per_file = coverage_py_total(folder, s.app.env())
    # The fault this shows: a total equal to one file's.
    assert expected not in per_file.values(), (expected, per_file)
    window = s.open_project(folder)
    window.activate()
    window.wait_editor_text("the editor to show main.py")

    accessibility.choose(s.desktop, wait_until(lambda: accessibility.window("measured"), "the window's accessible"),
                         "Run", "Show Coverage")

    def run_button():
        # The surface's Run, in the header row just above its check box.
        node = accessibility.window("measured")
        boxes = accessibility.find(node, name="Show Coverage in Editor") if node else []
        if not boxes:
            return None
        bx, by, _, _ = accessibility.extents(boxes[0])
        for button in accessibility.find(node, name="Run", role="push button"):
            x, y, width, height = accessibility.extents(button)
            if width and height and x > bx and 0 < by - y < 60 and accessibility.enabled(button):
                return button
        return None

    accessibility.click(s.desktop, wait_until(run_button, "the Coverage tool window's Run button, enabled"))
    s.shot("coverage-started")

    seen = []

    def summary():
        node = accessibility.window("measured")
        found = accessibility.find(node, match=lambda text: bool(SUMMARY.match(text))) if node else []
        seen[:] = [accessibility.name(item) for item in found]
        return seen[0] if seen else None

    shown = wait_until(summary, "the coverage total", seconds=120, last=lambda: seen)
    s.shot("coverage-shown")
    assert shown == f"Project coverage · {expected}%", f"{shown!r}; coverage.py: {expected}% ({per_file})"


run(body)
