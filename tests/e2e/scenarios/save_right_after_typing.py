"""Ctrl+S pressed right after typing saves the edit and clears the modified mark.

The default editor tells the window of its last keystroke a moment later; a
save that had already fetched the text must not leave the file marked
modified when that late word arrives. Typed, saved at once, three times.
"""

from corvel_e2e import Accessibility, run, wait_until


def texts_of(accessibility, title):
    node = accessibility.window(title)
    return accessibility.texts(node) if node is not None else []


def body(s):
    accessibility = Accessibility(s)
    folder = s.project()
    main = f"{folder}/main.py"
    window = s.open_project(folder)
    editor = window.wait_editor_text()
    s.click(window, *window.relative(editor.rect.center))
    s.keys("ctrl+End")
    modified = "main.py, Modified, not saved"
    for round, mark in enumerate("#$%"):
        s.type(mark)
        s.keys("ctrl+s")

        def saved():
            with open(main, "rb") as file:
                return file.read().rstrip(b"\n").endswith(b"#$%"[:round + 1])

        wait_until(saved, f"main.py to hold the edit of round {round + 1}")
        wait_until(lambda: modified not in texts_of(accessibility, "demo") and "main.py" in
                   " ".join(texts_of(accessibility, "demo")),
                   f"the modified mark to go after round {round + 1}",
                   last=lambda: [text for text in texts_of(accessibility, "demo") if text.startswith("main.py")])


run(body)
