#!/usr/bin/python3
"""What a module loaded by the program takes from it.

    corvel_module_exports.py <module.so> <extern.ld> <exports.list>

The module is linked from objects alone: every symbol of ours it calls is
left undefined, to be bound at load time to the program's copy. This writes
  - a linker script of EXTERN() for the symbols the module leaves undefined
    that the libraries it links do not define (ours), so the program links
    in the archive members that hold them, and
  - a dynamic list of those symbols and of the module's own weak and unique
    definitions (inline functions, template instances, their statics), so
    the program exports them and the module binds to the program's one.
Each file is written only when its text changes, so the program relinks only
when the module asks for something else.
"""
import os
import re
import subprocess
import sys


def dynamic_symbols(path, *options):
    out = subprocess.run(["nm", "-D", *options, path], check=True, capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        kind, name = fields[-2], fields[-1]
        symbols.append((kind, name.split("@", 1)[0]))
    return symbols


def linked_libraries(path):
    out = subprocess.run(["ldd", path], check=True, capture_output=True, text=True).stdout
    return [m.group(1) for m in re.finditer(r"=>\s+(/\S+)", out)]


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + ".new", "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(path + ".new", path)


def main(module, extern_path, exports_path):
    undefined = {name for kind, name in dynamic_symbols(module, "--undefined-only") if kind == "U"}
    shared = {name for kind, name in dynamic_symbols(module, "--defined-only") if kind in "WVu"}
    system = set()
    for library in linked_libraries(module):
        system.update(name for _, name in dynamic_symbols(library, "--defined-only"))
    ours = sorted(undefined - system)
    write_if_changed(extern_path, "".join(f"EXTERN({name})\n" for name in ours))
    exported = sorted(set(ours) | shared)
    write_if_changed(exports_path, "{\n" + "".join(f"  {name};\n" for name in exported) + "};\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
