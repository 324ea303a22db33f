"""Project folders for scenarios."""

import os
import textwrap

# A small Python project: a module with a function and a class (symbols to
# find), a second module that uses it, and a package.
DEMO_FILES = {
    "main.py": '''\
        def greeting(name):
            """The text said to `name`."""
            return "Hello, " + name


        class Greeter:
            def greet(self, name):
                return greeting(name)


        if __name__ == "__main__":
            print(Greeter().greet("world"))
        ''',
    "helpers.py": '''\
        from main import greeting


        def shout(name):
            return greeting(name).upper()
        ''',
    "tools/__init__.py": "",
    "tools/numbers.py": '''\
        def double(value):
            return value * 2
        ''',
}


def write_project(folder, files=None):
    """Writes `files` ({relative path: text}, default: the demo project) under `folder`; returns it."""
    for relative, text in (DEMO_FILES if files is None else files).items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as file:
            file.write(textwrap.dedent(text))
    return folder
