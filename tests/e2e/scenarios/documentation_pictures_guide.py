"""The Learn panel and the Learn window's search show in the real window, and the docs' pictures of them come
from it.

With two lessons done and the left column's upper panel dragged taller, the
Learn tool window from the left rail counts them, and its next lesson opens
in the editor. From Settings › General › Open, the Learn window shows the guide's first
chapter; a word typed into its search field keeps the chapters that have
it and marks it in the page. The page must change where the window shows
once the word is typed; when CORVEL_E2E_PICTURES names a folder, the panel
and the window are saved there under the docs' pictures' names.
"""

from corvel_e2e import run
from corvel_e2e.pictures import EDITOR, LEFT_RAIL, LEFT_UPPER, start

SEARCH = "print"
# The lessons done before and the next one (its row as assistive technology names it), which the panel opens.
DONE = ["L01_Output_and_Variables.py", "L02_Conditions.py"]
LESSON = "Loops, 0 percent complete"
LESSON_FILE = "L03_Loops.py"
TALLER = 300


def body(s):
    s.app.set_defaults(**{"Corvel.Learn.CompletedLessons": DONE})
    views, _ = start(s)
    accessibility = views.a

    # The Learn tool window in an upper panel dragged taller, with the next lesson opened from it.
    panel = views.drag_left_column(TALLER)
    views.show("Learn panel", views.press("Learn", LEFT_RAIL), LEFT_UPPER, "Conditions, 100 percent complete")
    views.show("lesson", views.press(LESSON, LEFT_UPPER, role=None), EDITOR, LESSON_FILE)
    views.keep_part("learn-panel", views.window.rect(*panel))

    settings = s.open_settings(accessibility, "General")
    button = accessibility.wait_control("Settings", "Open", "the guide's Open button in Settings", role="push button")
    guide = s.desktop.wait_opened(lambda: s.click(settings, *settings.relative(button.center)), "the Learn window",
                                  title=lambda t: t == "Learn")
    guide.activate()
    accessibility.wait_placed("Learn")
    area = guide.geometry()
    s.desktop.wait_pixels(area, lambda shot: shot.dominant(area)[1] < 0.9, "the guide's first chapter drawn")
    field = accessibility.wait_control("Learn", what="the guide's search field", role="text")
    s.click(guide, *guide.relative(field.center))
    before = s.desktop.shot()
    s.type(SEARCH)
    s.desktop.wait_changed(area, before, f"the guide's chapters and page with {SEARCH!r} marked", share=0.005)
    views.keep_window("learn-guide-search", guide)


run(body)
