"""The debugger, the test runner and the profiler reach their result states in the real window,
and the docs' pictures of those states come from it.

With main.py of the demo project open in the default (web) editor, a
conditional breakpoint is set from the gutter and Debug Current File pauses
there (its strip, in two rows at the dock's width, and the editor column
with the breakpoint and the stopped line marked are kept alone too);
Evaluate Expression asks in the stopped frame and Resume runs the
program to its end. While Project Settings has the project's .venv chosen,
which is not there, the Tests view asks for the environment to be set up;
with the embedded runtime chosen again, the project's pytest tests are run
from it and main.py profiled from the Profiler view. Each state must change the pixels where it
shows and show a text only it has, as assistive technology reads it; when
CORVEL_E2E_PICTURES names a folder, the window in each state is saved there
under the docs' picture name (the debugger's into its parent, docs/).
"""

import os

from corvel_e2e import run
from corvel_e2e.fixtures import DEMO_FILES
from corvel_e2e.pictures import DEBUGGER_STRIP, DOCK, DOCK_BUTTONS, EDITOR, EDITOR_COLUMN, LEFT_LOWER, LEFT_RAIL, start

# The demo project with tests of its own: two pass, one fails.
FILES = dict(DEMO_FILES, **{
    "tests/test_main.py": '''\
        from helpers import shout
        from main import Greeter, greeting


        def test_greeting():
            assert greeting("world") == "Hello, world"


        def test_greeter():
            assert Greeter().greet("Ada") == "Hello, Ada"


        def test_shout():
            assert shout("ada") == "HELLO, ADA!"
        ''',
})
# The breakpoint: on greeting's return (main.py's third line, the sixth line
# of text from its end; the caret's line at the top has a background of its
# own), with a condition that holds when the program greets the world.
BREAKPOINT_ROW = -6
CONDITION = 'name == "world"'
# A variable of the stopped frame as the Variables list names it, and the paused status.
VARIABLE = "name = 'world'"
PAUSED = "Paused · breakpoint"
# What is asked in the stopped frame, and its answer.
EXPRESSION = "name.upper()"
ANSWER = "'WORLD'"
# A run of the project's tests through the helper, at most (before the scale).
RUN_SECONDS = 120
# The Project Settings window's interpreter modes, and what the Tests view says while the project's
# own .venv is chosen and missing.
PROJECT_VENV = "Project .venv"
EMBEDDED = "Embedded"
SETUP = "Tests need project setup"
TESTS_EMPTY = "No test run yet."


def debugger(s, accessibility, views, editor):
    window = views.window
    gutter = window.wait_line_number(editor, BREAKPOINT_ROW, "greeting's return line number in the gutter")
    popover = s.desktop.wait_opened(lambda: s.click(window, *window.relative(gutter), button=3),
                                    "the breakpoint's condition popover", popup=True)
    s.type(CONDITION)
    s.keys("Return")
    popover.wait_closed("the popover to close once the condition is kept")
    window.activate()
    # The row of the breakpoint (its own text is not an accessible name; its remove button is).
    views.open("debug-bookmarks-conditional", views.press("Bookmarks", LEFT_RAIL), LEFT_LOWER, "Remove breakpoint",
               beside=True)

    # Paused, with the stopped frame's variables read and its line marked in the editor.
    before = s.desktop.shot()
    views.open("debug-paused-compact", lambda: s.keys("ctrl+shift+F9"), DOCK, VARIABLE, beside=True)
    s.desktop.wait_changed(window.rect(*EDITOR), before, "the stopped line marked in the editor", share=0.005)
    views.keep_part("webeditor-editor", window.rect(*EDITOR_COLUMN))
    views.keep_part("console-strip-compact", views.part_around(PAUSED, DEBUGGER_STRIP))
    dialog = s.desktop.wait_opened(lambda: s.keys("alt+F8"), "the Evaluate Expression window",
                                   title="Evaluate Expression", wm_class="Corvel")
    dialog.wait_active()
    s.type(EXPRESSION)
    views.keep_window("debug-evaluate-expression", dialog, "Evaluate", beside=True)
    s.keys("Return")
    dialog.wait_closed("the Evaluate Expression window to close")
    views.mark(ANSWER, "the debug console")
    window.activate()
    views.open("debug-last-call-stack", lambda: s.keys("F9"), DOCK, "Process finished", beside=True)


def runner(views, name, button, empty, mark):
    """Shows the dock's view `button` (its `empty` text), presses its Run and keeps the window once `mark` shows."""
    views.show(f"{button} view", views.press(button, DOCK_BUTTONS), DOCK, empty, share=0.01)
    views.open(name, views.press("Run", DOCK), DOCK, mark, seconds=RUN_SECONDS)


def body(s):
    # The helper's python3 is Debian's, which has pytest and debugpy.
    os.environ["PATH"] = "/usr/bin:" + os.environ.get("PATH", "")
    views, editor = start(s, s.project("demo", FILES))
    accessibility = views.a

    debugger(s, accessibility, views, editor)

    views.choose_interpreter(PROJECT_VENV)
    views.open("testing-tests-setup", views.press("Tests", DOCK_BUTTONS), DOCK, SETUP)
    views.show("Tests view with the embedded runtime", lambda: views.choose_interpreter(EMBEDDED), DOCK, TESTS_EMPTY,
               share=0.01)
    views.open("testing-tests-results", views.press("Run", DOCK), DOCK, "2 passed", seconds=RUN_SECONDS)

    runner(views, "testing-profiler", "Profiler", "No profiling session yet.", "<module>")


run(body)
