"""The guide's code samples read on its dark page.

The Learn window (Settings > General > Open) shows the first chapter and its
highlighted code samples. Every glyph stands out from what is behind it: the
page is dark on every desktop, and a light page's code colours (dark navy
strings, dark red keywords) all but vanish on it.
"""

import numpy

from corvel_e2e import Rect, run
from corvel_e2e.accessibility import Accessibility

# A glyph's core colour against what is behind it, at least (WCAG's contrast
# ratio; 3 is the least for text of this size).
LEAST_CONTRAST = 3.0
# A pixel differs from the row's background by this much in a channel: ink.
INK = 40
# Fewer pixels than this: a glyph's speck of anti-aliasing, not a glyph.
GLYPH_PIXELS = 8
# The Learn window's size for the check, and the part of it that is the page
# (right of the chapter list, inside the frame and the scroll bar).
GUIDE_SIZE = (1000, 900)
PAGE = (260, 60, 700, 800)


def luminance(pixels):
    channels = pixels.astype(numpy.float64) / 255.0
    linear = numpy.where(channels <= 0.03928, channels / 12.92, ((channels + 0.055) / 1.055) ** 2.4)
    return linear @ numpy.array([0.2126, 0.7152, 0.0722])


def faint_glyphs(shot, rect):
    """The glyphs in `rect` whose strongest pixel has less than LEAST_CONTRAST
    against its row's background: (x, y, pixels, contrast, colour) each."""
    pixels = shot._slice(rect)
    height, width, _ = pixels.shape
    backgrounds = numpy.zeros((height, 3), dtype=numpy.int16)
    for row in range(height):
        colours, counts = numpy.unique(pixels[row], axis=0, return_counts=True)
        backgrounds[row] = colours[counts.argmax()]
    ink = numpy.abs(pixels - backgrounds[:, None, :]).max(axis=2) > INK
    light, dark = luminance(pixels), luminance(backgrounds)[:, None]
    contrast = (numpy.maximum(light, dark) + 0.05) / (numpy.minimum(light, dark) + 0.05)
    seen = numpy.zeros_like(ink)
    faint = []
    for y, x in zip(*numpy.nonzero(ink)):
        if seen[y, x]:
            continue
        seen[y, x] = True
        glyph, stack = [], [(y, x)]
        while stack:
            cy, cx = stack.pop()
            glyph.append((cy, cx))
            for ny, nx in ((cy - 1, cx), (cy + 1, cx), (cy, cx - 1), (cy, cx + 1)):
                if 0 <= ny < height and 0 <= nx < width and ink[ny, nx] and not seen[ny, nx]:
                    seen[ny, nx] = True
                    stack.append((ny, nx))
        if len(glyph) < GLYPH_PIXELS:
            continue
        strongest = max(glyph, key=lambda place: contrast[place])
        if contrast[strongest] < LEAST_CONTRAST:
            sy, sx = strongest
            faint.append((rect.x + sx, rect.y + sy, len(glyph), round(float(contrast[strongest]), 2),
                          tuple(int(v) for v in pixels[sy, sx])))
    return faint


def body(s):
    accessibility = Accessibility(s)
    window = s.open_project(s.project())
    window.wait_editor_text()
    settings = s.open_settings(accessibility, "General")
    button = accessibility.wait_control("Settings", "Open", "the guide's Open button in Settings", role="push button")
    s.click(settings, *settings.relative(button.center))
    guide = s.desktop.wait_window("the Learn window", title=lambda t: t == "Learn")
    guide.move(300, 40)
    guide.resize(*GUIDE_SIZE)
    # Until the application has taken in the new size, the window shows
    # its old frame and blank new edges, which stand still as well.
    accessibility.wait_placed("Learn")
    page = guide.rect(*PAGE)

    # The chapter is drawn once the page holds text and stays the same.
    latest = {}

    def settled(shot):
        previous, latest["shot"], latest["previous"] = latest.get("shot"), shot, latest.get("shot")
        drawn = shot.count_unlike(page, shot.dominant(page)[0], INK) > 2000
        return drawn and previous is not None and s.desktop.changed_share(page, previous, shot) == 0

    def describe(shot):
        previous = latest.get("previous")
        changed = s.desktop.changed_share(page, previous, shot) if previous is not None else None
        return (f"{shot.count_unlike(page, shot.dominant(page)[0], INK)} ink pixels in the page {tuple(page)}, "
                f"{changed} of it changed since the screenshot before")

    shot = s.desktop.wait_pixels(page, settled, "the first chapter drawn in the Learn window", describe=describe)
    s.shot("guide")
    faint = faint_glyphs(shot, page)
    assert not faint, f"{len(faint)} glyphs of the guide barely show on its page, the first: {faint[:5]}"


run(body)
