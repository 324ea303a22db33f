"""A debugged program that calls input() reads the lines the user types under the Debug console.

Debug Current File on a script that reads two lines: each prompt shows in
the Debug surface's console, the line typed into "Program input" with
Return answers it, and the program runs to its end with both.
"""

import os

from corvel_e2e import run, wait_until
from corvel_e2e.accessibility import Accessibility
from corvel_e2e.fixtures import read_text

FILES = {
    "main.py": '''\
        import os

        first = input("first? ")
        second = input("second? ")
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "answers.txt"), "w") as out:
            out.write(f"{first} {second}\\n")
        ''',
}


def body(s):
    accessibility = Accessibility(s)
    folder = s.project("demo", FILES)
    answers = os.path.join(folder, "answers.txt")
    window = s.open_project(folder)
    window.wait_editor_text()
    # Room for the Debug surface's console and its input line below it, and
    # the tester tip put away, as it covers the dock's corner.
    window.move(0, 0)
    window.resize(1580, 980)
    tip = accessibility.wait_control("demo", "Got it", "the tester tip's Got it button")
    s.click(window, *window.relative(tip.center))

    def shown(text):
        node = accessibility.window("demo")
        return node is not None and any(text in found for found in accessibility.contents(node))

    s.keys("ctrl+shift+F9")
    for prompt, line in (("first? ", "one"), ("second? ", "two")):
        wait_until(lambda: shown(prompt), f"the prompt {prompt!r} in the Debug console")
        field = accessibility.wait_control("demo", "Program input", "the program's input line")
        s.click(window, *window.relative(field.center))
        s.type(line)
        s.keys("Return")
    s.shot("answered")
    wait_until(lambda: read_text(answers) == "one two\n", "the program to end with the typed lines",
               last=lambda: f"answers.txt: {read_text(answers)!r}")
    assert not shown("EOF when reading a line"), "the program read an end of file"


run(body)
