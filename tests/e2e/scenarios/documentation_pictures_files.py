"""Files that are not Python show in the real window as a person opens them,
and the docs' pictures of them come from it.

From the demo project with main.py open in the default (web) editor, Go to
File opens a Markdown file, an SVG drawing and a notebook (each shown as
its preview from the tab bar's Preview only), a PNG image and a log too
large to read whole, shown a page at a time (in a window wide enough for
the bar over its pages and every tab); a file named on the command
line that is not there is refused with an alert. Each must change the
pixels where it shows and show a text only it has, as assistive technology
reads it; when CORVEL_E2E_PICTURES names a folder, the window in each state
is saved there under the docs' picture name.
"""

import base64
import io
import json
import os
import re

from PIL import Image, ImageDraw

from corvel_e2e import run
from corvel_e2e.fixtures import DEMO_FILES
from corvel_e2e.pictures import EDITOR, start

MARKDOWN = '''\
# Greeter

A *tiny* project.

- [x] say hello
- [ ] say goodbye

> Quoted advice.

```python
def greet(name):
    return f"Hello, {name}!"
```

| name | greeting |
|---|---|
| Ada | Hello |
'''
SVG = ("<svg xmlns='http://www.w3.org/2000/svg' width='240' height='160'>"
       "<rect width='240' height='160' rx='18' fill='#1d2527'/>"
       "<circle cx='80' cy='80' r='46' fill='#FABA33'/>"
       "<circle cx='160' cy='80' r='46' fill='#2997ff' fill-opacity='.8'/></svg>")


# A log past the size the editor reads whole (50 MiB): it is shown a page at a time.
LARGE_LINES = 1_600_000
WIDER = (1500, 760)


def paged(names):
    """Whether the large file's bar names the first page out of all the file's lines (once it is indexed)."""
    def lines(name):
        first, _, total = name.partition(" / ")
        return int(re.sub(r"\D", "", total) or 0) if first.startswith("1–") else 0

    return any(lines(name) >= LARGE_LINES for name in names)


def chart():
    """A PNG of a small bar chart, 480 × 200."""
    image = Image.new("RGB", (480, 200), "#f5f5f0")
    draw = ImageDraw.Draw(image)
    for index, height in enumerate((60, 110, 90, 150, 130, 170)):
        draw.rectangle((30 + index * 72, 190 - height, 80 + index * 72, 190), fill="#2997ff")
    buffer = io.BytesIO()
    image.save(buffer, "PNG")
    return buffer.getvalue()


def notebook(png):
    return json.dumps({"nbformat": 4, "nbformat_minor": 5, "metadata": {}, "cells": [
        {"cell_type": "markdown", "metadata": {},
         "source": ["# Sales analysis\n", "A **short** look at the numbers.\n"]},
        {"cell_type": "code", "execution_count": 1, "metadata": {},
         "source": ["import math\n", "values = [math.sqrt(n) for n in range(5)]\n", "print(values)"],
         "outputs": [{"output_type": "stream", "name": "stdout", "text": ["[0.0, 1.0, 1.41, 1.73, 2.0]\n"]}]},
        {"cell_type": "code", "execution_count": 2, "metadata": {}, "source": "plot(values)",
         "outputs": [{"output_type": "display_data", "metadata": {},
                      "data": {"image/png": base64.b64encode(png).decode(), "text/plain": ["<Figure size 480x200>"]}}]},
        {"cell_type": "code", "execution_count": 3, "metadata": {}, "source": "1 / 0",
         "outputs": [{"output_type": "error", "ename": "ZeroDivisionError", "evalue": "division by zero",
                      "traceback": ["Traceback (most recent call last):", "  Cell In[3], line 1",
                                    "ZeroDivisionError: division by zero"]}]}]})


def project(s):
    png = chart()
    folder = s.project("demo", dict(DEMO_FILES, **{"README.md": MARKDOWN, "logo.svg": SVG,
                                                   "analysis.ipynb": notebook(png)}))
    with open(os.path.join(folder, "chart.png"), "wb") as file:
        file.write(png)
    with open(os.path.join(folder, "big.log"), "w", encoding="utf-8") as file:
        file.writelines(f"line {index} of a large generated file\n" for index in range(1, LARGE_LINES + 1))
    return folder


def body(s):
    os.environ["QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"] = "1"
    folder = project(s)
    views, _ = start(s, folder)

    views.show("README.md", views.go_to_file("README.md"), EDITOR, "README.md")
    views.open("preview-markdown-dark", views.press_control("Preview only"), EDITOR, "Quoted advice.")
    views.show("logo.svg", views.go_to_file("logo.svg"), EDITOR, "logo.svg")
    # The drawing has no text: its pixels in the editor column are the check, beside its tab.
    views.open("preview-svg", views.press_control("Preview only"), EDITOR, "logo.svg")
    # The notebook opens as its text; the preview names its parts (its cells' image output).
    views.show("analysis.ipynb", views.go_to_file("analysis.ipynb"), EDITOR, "analysis.ipynb")
    views.open("preview-notebook", views.press_control("Preview only"), EDITOR, "Notebook image output")
    views.open("image-view", views.go_to_file("chart.png"), EDITOR, "480 × 200")
    # At the default width the bar's page range is cut short (and the tabs opened so far scroll).
    views.window.move(0, 0)
    views.window.resize(*WIDER)
    views.open("window-large-file-bar", views.go_to_file("big.log"), EDITOR, paged)

    # A second start hands the path over to the running Corvel, which says it is not there.
    missing = os.path.join(folder, "missing.py")
    alert = s.desktop.wait_opened(lambda: s.app.start(missing), "the cannot-open alert", wm_class="Corvel")
    views.keep_window("window-cannot-open-alert", alert, "Corvel could not open missing.py")


run(body)
