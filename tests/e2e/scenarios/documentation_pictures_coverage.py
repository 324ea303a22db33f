"""A coverage run's lines marked in the editor show in the real window, and the docs' picture of them comes from it.

The editor marks coverage only in the native editor engine, the one the
user chose in Settings here (the user defaults). With main.py open, the
Coverage view's Run measures the project's tests and Show Coverage in
Editor marks main.py's covered and missed lines in the editor's margin. Each
state must change the pixels where it shows and show a text only it has, as
assistive technology reads it; when CORVEL_E2E_PICTURES names a folder, the
window is saved there under the docs' picture name.
"""

import os
import re

from corvel_e2e import run
from corvel_e2e.pictures import DOCK, DOCK_BUTTONS, EDITOR, start

# main.py, which the tests cover in part: a branch and a function they never reach.
FILES = {
    "main.py": '''\
        def parse(value):
            if value:
                return int(value)
            return None


        def unused():
            return 0
        ''',
    "tests/test_main.py": '''\
        from main import parse


        def test_parse():
            assert parse("4") == 4
        ''',
}
SUMMARY = re.compile(r"^Project coverage · \d+%$")
# A run of the project's tests through the helper, at most (before the scale).
RUN_SECONDS = 120


def body(s):
    # The helper's python3 is Debian's, which has pytest and coverage.py.
    os.environ["PATH"] = "/usr/bin:" + os.environ.get("PATH", "")
    s.app.set_defaults(**{"Corvel.EditorEngine": "native"})
    views, _ = start(s, s.project("measured", FILES))
    views.title = "measured"

    views.show("Coverage view", views.press("Coverage", DOCK_BUTTONS), DOCK, "No coverage report yet.", share=0.01)
    views.show("coverage report", views.press("Run", DOCK), DOCK, lambda names: any(map(SUMMARY.match, names)),
               seconds=RUN_SECONDS)
    # The marks are thin bars beside the line numbers.
    views.open("testing-coverage-editor", views.press("Show Coverage in Editor", DOCK, role="check box"), EDITOR,
               "Show Coverage in Editor", share=0.002)


run(body)
