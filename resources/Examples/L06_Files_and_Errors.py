# Lesson 6: Files and errors
#
# Programs read and write files, and handle what can go wrong while doing
# so. This lesson writes into a temporary folder, so it leaves nothing
# behind.

import shutil
import tempfile
from pathlib import Path

folder = Path(tempfile.mkdtemp())
notes = folder / "notes.txt"

# with closes the file even when something fails inside the block.
with open(notes, "w", encoding="utf-8") as file:
    file.write("first line\n")
    file.write("second line\n")

with open(notes, encoding="utf-8") as file:
    for number, line in enumerate(file, start=1):
        print(number, line.rstrip())

# pathlib has short forms for whole files.
notes.write_text("replaced\n", encoding="utf-8")
print(notes.read_text(encoding="utf-8"), end="")

# Errors are exceptions. try/except handles the ones you expect.
try:
    with open(folder / "missing.txt", encoding="utf-8") as file:
        print(file.read())
except FileNotFoundError as error:
    print("Could not open:", error.filename)

def parse_age(text):
    try:
        age = int(text)
    except ValueError:
        return None
    if age < 0:
        raise ValueError("an age cannot be negative")
    return age

print(parse_age("42"), parse_age("forty-two"))
try:
    parse_age("-3")
except ValueError as error:
    print("Refused:", error)
finally:
    print("finally runs in every case")

shutil.rmtree(folder)

# ---------------------------------------------------------------------------
# Exercises
# 1. Write the numbers 1 to 10 to a file, one per line, then read them back
#    and print their sum.
# 2. Make parse_age() refuse ages above 150 as well.
# 3. Count the lines of this lesson's own file (hint: __file__).
