"""Every Corvel window carries the application icon, as the window manager and docks read it.

The project window, Settings and the launcher each have _NET_WM_ICON with the
sizes the build drew from the icon's SVG, and the pixels are that drawing: the
gold C on the left, the blue dot in its opening.
"""

from corvel_e2e import run

GOLD = (0xFA, 0xBA, 0x33)
BLUE = (0x3D, 0x95, 0xF0)


def icons(window):
    """The (width, height, ARGB pixels) of the window's _NET_WM_ICON."""
    value = window.prop("_NET_WM_ICON") or []
    found = []
    at = 0
    while at + 2 <= len(value):
        width, height = value[at], value[at + 1]
        pixels = value[at + 2:at + 2 + width * height]
        assert len(pixels) == width * height, f"{window}: a {width} x {height} icon is cut short"
        found.append((width, height, pixels))
        at += 2 + width * height
    return found


def near(argb, colour, tolerance=40):
    alpha, rgb = argb >> 24 & 0xFF, (argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF)
    return alpha > 200 and all(abs(a - b) <= tolerance for a, b in zip(rgb, colour))


def check(window):
    found = icons(window)
    sizes = sorted((width, height) for width, height, _ in found)
    assert sizes, f"{window} has no _NET_WM_ICON"
    assert all(width == height for width, height in sizes), f"{window}: icons not square: {sizes}"
    width, _, pixels = max(found, key=lambda icon: icon[0])
    assert width >= 48, f"{window}: the largest icon is {width} pixels wide: {sizes}"
    middle = width // 2
    gold = pixels[middle * width + width * 68 // 256]
    blue = pixels[middle * width + width * 172 // 256]
    assert near(gold, GOLD), f"{window}: 0x{gold:08x} where the icon's gold C is"
    assert near(blue, BLUE), f"{window}: 0x{blue:08x} where the icon's blue dot is"
    assert pixels[0] >> 24 == 0, f"{window}: the icon's corner is not transparent"
    return sizes


def body(s):
    window = s.open_project(s.project())
    check(window)

    s.keys("ctrl+comma")
    settings = s.desktop.wait_window("the Settings window", title=lambda t: t == "Settings")
    check(settings)
    settings.close()
    settings.wait_closed("the Settings window to close")

    window.activate()
    s.keys("ctrl+shift+l")
    launcher = s.desktop.wait_window("the launcher", title=lambda t: t == "Welcome to Corvel")
    check(launcher)


run(body)
