#!/usr/bin/python3
"""Checks the dependency table of docs/architecture.md against the build.

  check_layers.py --facts build/corvel-layers.tsv [--doc docs/architecture.md] [--root .]

The facts are what CMake wrote at configure time (cmake/CorvelLayers.cmake):
every target under src/ and helper/ with its folder, sources, direct links
and the links it passes on (links PUBLIC), and which Qt modules each Qt
module brings.

The table has one row per target, lowest layer first: target, folder, the
names it uses (targets, "Qt <module>" and the outside libraries below),
what it holds. A row names only targets of rows above it, so the layers
have no cycle. A target may link what its row names and, for project
targets, whatever those targets may use in turn. Then for every target:

- each library it links is one it may use (a Qt module or outside library
  only when its own row names it, or a Qt module its row names brings it);
- each project header its files include is its own, one of a target its
  row names, or one of a target that a named target passes on (links
  PUBLIC, as its own headers include that target's), and so on down the
  passed links; each Qt header is one of a Qt module its row names or
  brings;
- each name in its row is one it links or includes itself.

A file belongs to the targets that list it, or list a source of the same
name beside it; a header of no such name belongs to those of its folder's
targets whose files include it (libraries before programs). Prints every
mismatch and exits 1 when there is one.
"""

import argparse
import os
import re
import sys

SECTION = "## Library targets and their allowed dependencies"

# The libraries outside the project the table names, with the CMake targets
# each stands for.
EXTERNAL = {
    "tl::expected": {"tl::expected"},
    "QCoro": {"QCoro6::Core"},
    "ICU": {"ICU::uc", "ICU::i18n"},
    "pybind11": {"pybind11::embed"},
    "libarchive": {"PkgConfig::LIBARCHIVE"},
    "OpenSSL": {"OpenSSL::Crypto"},
    "QtKeychain": {"Qt6Keychain::Qt6Keychain"},
    "libutil": {"util"},
    "fontconfig": {"Fontconfig::Fontconfig"},
    "libpython": {"CorvelPython::Archive"},
}
CMAKE_TO_EXTERNAL = {cmake: name for name, targets in EXTERNAL.items() for cmake in targets}

SOURCE_SUFFIXES = (".cpp.in", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.MULTILINE)
# A link wrapped in a generator expression is the library it wraps.
GENERATOR_WRAPPER = re.compile(r"^\$<(?:LINK_ONLY:|LINK_LIBRARY:WHOLE_ARCHIVE,)(.*)>$")
PROGRAM_KINDS = ("EXECUTABLE",)


class Target:
    def __init__(self, name, kind, folder, links, sources, passed=None):
        self.name = name
        self.kind = kind
        self.folder = folder
        self.links = links
        self.sources = sources
        # The links it passes on to what links it; facts without them pass
        # on every link.
        self.passed = links if passed is None else passed


class Row:
    def __init__(self, line, target, folder, names):
        self.line = line
        self.target = target
        self.folder = folder
        self.names = names
        self.targets = set()  # named project targets
        self.qt = set()  # named Qt modules, as Qt6::<Module>
        self.external = set()
        self.reach = set()  # every project target it may link
        self.sees = set()  # the project targets whose headers it may include


def split_list(text):
    return [item for item in text.split(";") if item]


def read_facts(path):
    targets, qt_brings, qt_include = {}, {}, None
    with open(path, encoding="utf-8") as facts:
        for line in facts.read().splitlines():
            fields = line.split("\t")
            if fields[0] == "target":
                name, kind, folder, links, sources = (fields[1:6] + [""] * 5)[:5]
                passed = split_list(fields[6]) if len(fields) > 6 else None
                folder = os.path.realpath(folder)
                targets[name] = Target(name, kind, folder, split_list(links),
                                       [os.path.realpath(os.path.join(folder, s)) for s in split_list(sources)],
                                       passed)
            elif fields[0] == "qt":
                qt_brings[fields[1]] = set(split_list(fields[2] if len(fields) > 2 else ""))
            elif fields[0] == "qtinclude":
                qt_include = fields[1]
    return targets, qt_brings, qt_include


def top_level_items(cell):
    """The comma-separated items of a cell, with what is in parentheses
    (a remark on the name) left out."""
    items, depth, current = [], 0, ""
    for char in cell:
        if char == "(":
            depth += 1
        elif char == ")":
            depth = max(0, depth - 1)
        elif depth == 0:
            if char == ",":
                items.append(current)
                current = ""
            else:
                current += char
    items.append(current)
    return [item.strip() for item in items if item.strip()]


def read_table(doc_path, shown, problems):
    with open(doc_path, encoding="utf-8") as doc:
        lines = doc.read().splitlines()
    try:
        start = lines.index(SECTION)
    except ValueError:
        problems.append(f"{shown}: no section \"{SECTION}\"")
        return []
    rows, in_table = [], False
    for number, line in enumerate(lines[start + 1:], start + 2):
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if in_table:
                break
            continue
        in_table = True
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if cells[0] in ("target", "") or set(cells[0]) <= {"-", ":"}:
            continue
        if len(cells) != 4:
            problems.append(f"{shown}:{number}: a row has four cells: target, folder, uses, holds")
            continue
        name = re.fullmatch(r"`([^`]+)`", cells[0])
        if not name:
            problems.append(f"{shown}:{number}: the target is one name in backticks: {cells[0]}")
            continue
        names = [] if cells[2] in ("—", "-") else top_level_items(cells[2])
        rows.append(Row(number, name.group(1), cells[1], names))
    return rows


def qt_closure(modules, qt_brings):
    closed, pending = set(), list(modules)
    while pending:
        module = pending.pop()
        if module not in closed:
            closed.add(module)
            pending.extend(qt_brings.get(module, ()))
    return closed


def resolve_names(row, rows_above, targets, qt_brings, where, problems):
    for name in row.names:
        qt = re.fullmatch(r"Qt (\w+)", name)
        if qt:
            module = f"Qt6::{qt.group(1)}"
            if module not in qt_brings:
                problems.append(f"{where}: {row.target}: {name} is no Qt module the build links")
            row.qt.add(module)
        elif name in EXTERNAL:
            row.external.add(name)
        elif name in targets:
            if name not in rows_above:
                problems.append(f"{where}: {row.target} names {name}, which has no row above it")
            else:
                row.targets.add(name)
                row.reach |= {name} | rows_above[name].reach
        else:
            problems.append(f"{where}: {row.target}: unknown name \"{name}\" (a target, Qt <module> or one of "
                            f"{', '.join(sorted(EXTERNAL))})")


def passed_on(name, targets, memo):
    """The project targets whose headers a target's own headers may bring
    to what links it: its PUBLIC links, and theirs in turn."""
    if name not in memo:
        memo[name] = set()
        found = set()
        for link in targets[name].passed:
            if link in targets:
                found |= {link} | passed_on(link, targets, memo)
        memo[name] = found
    return memo[name]


def stem_of(path):
    for suffix in SOURCE_SUFFIXES:
        if path.endswith(suffix):
            return path[: -len(suffix)]
    return path


def project_files(root_folders):
    files = []
    for root in root_folders:
        for folder, _, names in os.walk(root):
            files.extend(os.path.realpath(os.path.join(folder, name))
                         for name in names if name.endswith(SOURCE_SUFFIXES))
    return sorted(files)


def read_includes(files):
    includes = {}
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        includes[path] = [(m.group(1), m.group(2), text.count("\n", 0, m.start()) + 1)
                          for m in INCLUDE.finditer(text)]
    return includes


def resolve_quoted(path, included, known, by_name):
    beside = os.path.realpath(os.path.join(os.path.dirname(path), included))
    if beside in known:
        return [beside]
    return [p for p in by_name.get(os.path.basename(included), []) if p.endswith("/" + included)]


def owners_of_files(targets, files, includes):
    """Every project file mapped to the targets it belongs to."""
    listed = {}
    for target in targets.values():
        for source in target.sources:
            listed.setdefault(source, set()).add(target.name)
    by_stem = {}
    for source, names in listed.items():
        by_stem.setdefault(stem_of(source), set()).update(names)
    owners, unowned = {}, []
    for path in files:
        found = listed.get(path) or by_stem.get(stem_of(path))
        if found:
            owners[path] = set(found)
        else:
            unowned.append(path)
    # A header of no source's name: the targets of files nearest to it
    # (its folder, else the folder above) that include it, libraries first.
    known = set(files)
    by_name = {}
    for path in files:
        by_name.setdefault(os.path.basename(path), []).append(path)
    included_by = {}
    for path in files:
        for quote, included, _ in includes[path]:
            if quote == '"':
                for header in resolve_quoted(path, included, known, by_name):
                    included_by.setdefault(header, set()).add(path)
    changed = True
    while changed:
        changed = False
        for header in unowned:
            if header in owners:
                continue
            up = os.path.dirname(header)
            while True:
                near = {t.name for t in targets.values()
                        if any(os.path.dirname(s) == up for s in t.sources)}
                if near or up == os.path.dirname(up):
                    break
                up = os.path.dirname(up)
            users = set()
            for user in included_by.get(header, ()):
                users |= owners.get(user, set()) & near
            libraries = {t for t in users if targets[t].kind not in PROGRAM_KINDS}
            found = libraries or users
            if found:
                owners[header] = found
                changed = True
    for header in unowned:
        if header not in owners:
            up = os.path.dirname(header)
            near = {t.name for t in targets.values() if any(os.path.dirname(s) == up for s in t.sources)}
            libraries = {t for t in near if targets[t].kind not in PROGRAM_KINDS}
            if libraries or near:
                owners[header] = libraries or near
    return owners, by_name


def qt_header_modules(qt_include):
    modules = {}
    if not qt_include or not os.path.isdir(qt_include):
        return modules
    for entry in os.listdir(qt_include):
        folder = os.path.join(qt_include, entry)
        if not entry.startswith("Qt") or not os.path.isdir(folder):
            continue
        module = "Qt6::" + entry[2:]
        for header in os.listdir(folder):
            if os.path.isfile(os.path.join(folder, header)):
                modules.setdefault(header, set()).add(module)
                modules.setdefault(f"{entry}/{header}", set()).add(module)
        modules.setdefault(entry, set()).add(module)
    return modules


def check(facts_path, doc_path, root):
    problems = []
    root = os.path.realpath(root)
    shown_doc = os.path.relpath(doc_path, root)
    targets, qt_brings, qt_include = read_facts(facts_path)
    rows = read_table(doc_path, shown_doc, problems)

    by_target = {}
    for row in rows:
        where = f"{shown_doc}:{row.line}"
        if row.target in by_target:
            problems.append(f"{where}: {row.target} has a row already (line {by_target[row.target].line})")
            continue
        if row.target not in targets:
            problems.append(f"{where}: {row.target} is no target of the build")
        else:
            folder = os.path.relpath(targets[row.target].folder, root)
            if row.folder.rstrip("/") != folder:
                problems.append(f"{where}: {row.target} is made in {folder}, not {row.folder}")
        resolve_names(row, by_target, targets, qt_brings, where, problems)
        by_target[row.target] = row
    for name in sorted(set(targets) - set(by_target)):
        problems.append(f"{shown_doc}: {name} ({os.path.relpath(targets[name].folder, root)}) has no row")

    used = {name: set() for name in by_target}
    memo = {}
    for row in by_target.values():
        for name in row.targets:
            row.sees |= {name} | passed_on(name, targets, memo)

    def note_use(row, name):
        used[row.target].add(name)

    # The links.
    for target in targets.values():
        row = by_target.get(target.name)
        if not row:
            continue
        allowed_qt = qt_closure(row.qt, qt_brings)
        for link in target.links:
            wrapped = GENERATOR_WRAPPER.match(link)
            link = wrapped.group(1) if wrapped else link
            if link in targets:
                ok = link in row.reach
                note_use(row, link)
            elif link in qt_brings:
                ok = link in allowed_qt
                for module in row.qt:
                    if link in qt_closure({module}, qt_brings):
                        note_use(row, module)
            elif link in CMAKE_TO_EXTERNAL:
                ok = CMAKE_TO_EXTERNAL[link] in row.external
                note_use(row, CMAKE_TO_EXTERNAL[link])
            else:
                problems.append(f"{target.name} links {link}, which the check does not know")
                continue
            if not ok:
                problems.append(f"{target.name} links {link}, which its row ({shown_doc}:{row.line}) does not allow")

    # The includes.
    files = project_files([os.path.join(root, "src"), os.path.join(root, "helper")])
    includes = read_includes(files)
    owners, by_name = owners_of_files(targets, files, includes)
    known = set(files)
    qt_headers = qt_header_modules(qt_include)
    for path in files:
        file_rows = [by_target[name] for name in sorted(owners.get(path, ())) if name in by_target]
        shown = os.path.relpath(path, root)
        for quote, included, line in includes[path]:
            if quote == '"':
                candidates = resolve_quoted(path, included, known, by_name)
                if not candidates:
                    continue  # generated (moc_, configured) or outside the project
                header_owners = set().union(*(owners.get(c, set()) for c in candidates))
                if not header_owners:
                    continue
                for row in file_rows:
                    mine = header_owners & ({row.target} | row.sees)
                    if not mine:
                        problems.append(f"{shown}:{line}: {row.target} includes \"{included}\" of "
                                        f"{' or '.join(sorted(header_owners))}, which it may not use")
                    for name in mine & row.targets:
                        note_use(row, name)
            else:
                modules = qt_headers.get(included)
                if not modules:
                    continue
                for row in file_rows:
                    if not modules & qt_closure(row.qt, qt_brings):
                        names = " or ".join(sorted(m.replace("Qt6::", "Qt ") for m in modules))
                        problems.append(f"{shown}:{line}: {row.target} includes <{included}> of {names}, "
                                        f"which its row does not name")
                    for module in row.qt:
                        if modules & qt_closure({module}, qt_brings):
                            note_use(row, module)

    # What a row names and its target does not use itself.
    for name, row in by_target.items():
        if name not in targets:
            continue
        for listed in sorted(row.targets | row.external | row.qt):
            if listed not in used[name]:
                problems.append(f"{shown_doc}:{row.line}: {name} names {listed.replace('Qt6::', 'Qt ')}, "
                                f"which it neither links nor includes")
    return problems, len(by_target)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--facts", required=True)
    root = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    parser.add_argument("--root", default=root)
    parser.add_argument("--doc")
    arguments = parser.parse_args(argv)
    doc = arguments.doc or os.path.join(arguments.root, "docs", "architecture.md")
    problems, count = check(arguments.facts, doc, arguments.root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} mismatches between the dependency table and the build", file=sys.stderr)
        return 1
    print(f"{count} targets: links and includes as the dependency table says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
