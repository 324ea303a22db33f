"""The Settings window's sections, visited with the keyboard as a person goes down its list."""

from . import waits

# Each section in the list's order, with a text only it shows.
SECTIONS = [("General", "Settings Scope"), ("Appearance", "Application Theme"), ("Editing", "Editor Engine"),
            ("Tool Windows", "Restore Defaults"), ("AI Providers", "Choose where the AI Assistant runs"),
            ("Helper", "Technical Status"), ("MCP & Coding Agents", "Model Context Protocol"),
            ("Source Accounts", "GitHub Accounts"), ("Feedback & Support", "Support Resources")]
# In the Settings window: a row of its section list (Editing).
SECTION_LIST = (65, 100)


def visit_sections(s, accessibility, settings):
    """Shows each section of the open Settings window in turn, from the list's first row down.

    Yields (section, its texts as assistive technology reads them) once the
    section's own text is among them.
    """
    s.click(settings, *SECTION_LIST)
    s.keys("Home")
    for index, (section, mark) in enumerate(SECTIONS):
        if index:
            s.keys("Down")

        yield section, wait_text(accessibility, mark, f"the {section} section")


def wait_text(accessibility, mark, what):
    """Waits until a text of the Settings window (as assistive technology reads it) holds `mark`;
    returns its texts."""
    def shown():
        node = accessibility.window("Settings")
        texts = accessibility.texts(node) if node is not None else []
        return texts if any(mark in text for text in texts) else None

    return waits.wait_until(shown, f"{what} ({mark!r})")
