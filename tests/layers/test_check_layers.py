#!/usr/bin/python3
"""scripts/check_layers.py against small trees: a sound one passes, and each
way a table and a build can disagree fails with the mismatch named."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_layers  # noqa: E402

SECTION = check_layers.SECTION

# Three layers and a program: base (Qt Core), ui over base (Qt Widgets), app
# over ui. app may reach base through ui, which passes base on (its header
# includes base's).
FILES = {
    "src/base/Base.h": '#pragma once\n#include <QString>\n#include "BaseDetail.h"\n',
    "src/base/BaseDetail.h": "#pragma once\n",
    "src/base/Base.cpp": '#include "Base.h"\n',
    "src/ui/Panel.h": '#pragma once\n#include <QWidget>\n#include "Base.h"\n',
    "src/ui/Panel.cpp": '#include "Panel.h"\n#include "moc_Panel.cpp"\n',
    "src/app/main.cpp": '#include "Panel.h"\n#include "Base.h"\n',
}
LINKS = {"base": "Qt6::Core;tl::expected", "ui": "base;Qt6::Widgets", "app": "ui"}
TABLE = [
    ("base", "src/base", "Qt Core, tl::expected"),
    ("ui", "src/ui", "base (the panel's data), Qt Widgets"),
    ("app", "src/app", "ui"),
]


def facts_text(root, links, passed):
    def passes(target):
        return "" if passed is None else "\t" + passed.get(target, "")

    lines = [
        f"target\tbase\tSTATIC_LIBRARY\t{root}/src/base\t{links['base']}\tBase.cpp{passes('base')}",
        f"target\tui\tSTATIC_LIBRARY\t{root}/src/ui\t{links['ui']}\tPanel.cpp{passes('ui')}",
        f"target\tapp\tEXECUTABLE\t{root}/src/app\t{links['app']}\tmain.cpp{passes('app')}",
        "qt\tQt6::Widgets\tQt6::Core;Qt6::Gui",
        "qt\tQt6::Gui\tQt6::Core",
        "qt\tQt6::Core\t",
        f"qtinclude\t{root}/qt",
    ]
    return "\n".join(lines) + "\n"


def doc_text(rows):
    body = "\n".join(f"| `{t}` | {folder} | {uses} | what it holds |" for t, folder, uses in rows)
    return (f"# Map\n\n{SECTION}\n\nIntro.\n\n| target | folder | uses | holds |\n|---|---|---|---|\n"
            f"{body}\n\nAfter.\n\n## Next\n")


class CheckLayersTest(unittest.TestCase):
    def run_check(self, files=None, links=None, rows=None, passed=None):
        with tempfile.TemporaryDirectory() as root:
            root = os.path.realpath(root)
            for path, text in (files or FILES).items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(text)
            for module, headers in {"QtCore": ["QString"], "QtGui": ["QColor"], "QtWidgets": ["QWidget"]}.items():
                os.makedirs(os.path.join(root, "qt", module))
                for header in headers:
                    open(os.path.join(root, "qt", module, header), "w").close()
            with open(os.path.join(root, "facts.tsv"), "w", encoding="utf-8") as out:
                out.write(facts_text(root, links or LINKS, passed))
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "docs", "architecture.md"), "w", encoding="utf-8") as out:
                out.write(doc_text(rows or TABLE))
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(io.StringIO()):
                code = check_layers.main(["--facts", os.path.join(root, "facts.tsv"), "--root", root])
            return code, printed.getvalue()

    def test_sound_tree_passes(self):
        code, printed = self.run_check()
        self.assertEqual(code, 0, printed)
        self.assertIn("3 targets", printed)

    def test_includes_follow_the_passed_links(self):
        # Facts that say which links each target passes on (PUBLIC): app
        # sees base's headers only while ui passes base on.
        code, printed = self.run_check(passed={"base": "Qt6::Core;tl::expected", "ui": "base;Qt6::Widgets"})
        self.assertEqual(code, 0, printed)
        code, printed = self.run_check(passed={"base": "Qt6::Core;tl::expected", "ui": "Qt6::Widgets"})
        self.assertEqual(code, 1, printed)
        self.assertIn('src/app/main.cpp:2: app includes "Base.h" of base, which it may not use', printed)
        # Naming base in app's row lets it include base's headers itself.
        code, printed = self.run_check(links={**LINKS, "app": "ui;base"},
                                       rows=[TABLE[0], TABLE[1], ("app", "src/app", "ui, base")],
                                       passed={"base": "Qt6::Core;tl::expected", "ui": "Qt6::Widgets"})
        self.assertEqual(code, 0, printed)

    def test_wrapped_link_is_the_library_it_wraps(self):
        # A program that links a whole archive: its row names the library.
        links = {**LINKS, "app": "ui;$<LINK_LIBRARY:WHOLE_ARCHIVE,CorvelPython::Archive>"}
        code, printed = self.run_check(links=links, rows=[TABLE[0], TABLE[1], ("app", "src/app", "ui, libpython")])
        self.assertEqual(code, 0, printed)
        code, printed = self.run_check(links=links)
        self.assertEqual(code, 1, printed)
        self.assertIn("app links CorvelPython::Archive, which its row", printed)

    def test_mismatch_fails(self):
        def with_file(path, text):
            return {**FILES, path: text}

        def with_row(target, uses):
            return [(t, folder, uses if t == target else u) for t, folder, u in TABLE]

        # name, files, links, rows, a text the report must hold
        cases = [
            ("link upward", None, {**LINKS, "base": "Qt6::Core;tl::expected;ui"}, None,
             "base links ui, which its row"),
            ("include upward", with_file("src/base/Base.cpp", '#include "Base.h"\n#include "Panel.h"\n'), None, None,
             'src/base/Base.cpp:2: base includes "Panel.h" of ui, which it may not use'),
            ("header-only file of a library included upward",
             with_file("src/base/BaseDetail.h", '#pragma once\n#include "Panel.h"\n'), None, None,
             'src/base/BaseDetail.h:2: base includes "Panel.h"'),
            ("Qt module the row does not name", with_file("src/base/Base.cpp", '#include "Base.h"\n#include <QWidget>\n'),
             None, None, "base includes <QWidget> of Qt Widgets, which its row does not name"),
            ("Qt module linked and not named", None, {**LINKS, "base": "Qt6::Widgets;tl::expected"}, None,
             "base links Qt6::Widgets"),
            ("outside library a row above names", None, {**LINKS, "ui": "base;Qt6::Widgets;tl::expected"}, None,
             "ui links tl::expected"),
            ("name no file uses", None, None, with_row("app", "ui, Qt Core"),
             "app names Qt Core, which it neither links nor includes"),
            ("row naming a row below it", None, None,
             [("base", "src/base", "Qt Core, tl::expected, ui"), TABLE[1], TABLE[2]],
             "base names ui, which has no row above it"),
            ("target without a row", None, None, TABLE[:2], "app (src/app) has no row"),
            ("target with two rows", None, None, TABLE + [("ui", "src/ui", "base, Qt Widgets")],
             "ui has a row already"),
            ("row of no target", None, None, TABLE + [("gone", "src/gone", "—")], "gone is no target of the build"),
            ("wrong folder", None, None, [TABLE[0], ("ui", "src/uix", "base, Qt Widgets"), TABLE[2]],
             "ui is made in src/ui, not src/uix"),
            ("unknown name", None, None, with_row("app", "ui, Boost"), 'unknown name "Boost"'),
        ]
        for name, files, links, rows, expected in cases:
            with self.subTest(name):
                code, printed = self.run_check(files, links, rows)
                self.assertEqual(code, 1, printed)
                self.assertIn(expected, printed)


if __name__ == "__main__":
    unittest.main()
