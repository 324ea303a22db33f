"""Files that are not Python show in the real window as a person opens them,
and the docs' pictures of them come from it.

From the demo project with main.py open in the default (web) editor, Go to
File opens a Markdown file, an SVG drawing and a notebook (each shown as
its preview from the tab bar's Preview only) and a PNG image. Each must change the
pixels where it shows and show a text only it has, as assistive technology
reads it; when CORVEL_E2E_PICTURES names a folder, the window in each state
is saved there under the docs' picture name.
"""

import base64
import io
import json
import os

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
    return folder


def go_to_file(s, accessibility, name):
    """Returns the input that opens `name` from the Go to File palette."""
    def trigger():
        s.keys("ctrl+shift+o")
        s.type(name)
        accessibility.wait_palette_row("demo", name)
        s.keys("Return")

    return trigger


def body(s):
    os.environ["QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"] = "1"
    views, _ = start(s, project(s))
    accessibility = views.a

    views.show("README.md", go_to_file(s, accessibility, "README.md"), EDITOR, "README.md")
    views.open("preview-markdown-dark", views.press_control("Preview only"), EDITOR, "Quoted advice.")
    views.show("logo.svg", go_to_file(s, accessibility, "logo.svg"), EDITOR, "logo.svg")
    # The drawing has no text: its pixels in the editor column are the check, beside its tab.
    views.open("preview-svg", views.press_control("Preview only"), EDITOR, "logo.svg")
    # The notebook opens as its text; the preview names its parts (its cells' image output).
    views.show("analysis.ipynb", go_to_file(s, accessibility, "analysis.ipynb"), EDITOR, "analysis.ipynb")
    views.open("preview-notebook", views.press_control("Preview only"), EDITOR, "Notebook image output")
    views.open("image-view", go_to_file(s, accessibility, "chart.png"), EDITOR, "480 × 200")


run(body)
