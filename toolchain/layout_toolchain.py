#!/usr/bin/env python3
"""Lays out the application's "IDE-Toolchain" folder and writes its manifest.

    layout_toolchain.py --source toolchain/ --destination share/corvel/IDE-Toolchain
                        --architecture x86_64 [--node /usr/bin/node]

The folder:
    Toolchain.lock.json         the manifest, written from what was laid out
    bin/<architecture>/node     a link to the machine's node
    bin/<architecture>/ruff     the launcher of ruff/corvel-ruff.js
    ruff/                       our ruff program and ruff's WebAssembly package
    pyright/                    pyright (index.js, langserver.index.js, dist/)
    python/                     links to the Debian Python packages of the tools
                                and of everything they depend on, and our
                                corvel_rope_refactor module; debugpy is a copy
                                with Debian's links into dist-packages resolved
    lsp-request.js              when the source folder has one

The folder is built beside the destination and then put in its place, so a
failed layout never leaves half a toolchain. Run by the build with the
Python that the application embeds: its version is the folder's ABI.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

DIST_PACKAGES = "/usr/lib/python3/dist-packages"

# The Debian packages whose Python modules the "python" folder offers.
ROOT_PACKAGES = [
    "python3-pytest", "python3-coverage", "black", "isort", "python3-rope", "python3-pytoolconfig",
    "python3-mypy", "python3-debugpy", "python3-build",
]

# Entries copied rather than linked. Debian links debugpy's vendored pydevd
# into dist-packages; resolved, the debug adapter's own frames would lie
# outside any "/debugpy/" folder and the debug console could no longer tell
# them from library frames. A copy with the links dereferenced keeps them in.
COPIED_ENTRIES = {"debugpy"}

# What proves each capability, relative to the folder (as the application checks it).
def capability_artifacts(architecture):
    return {
        "compile": [],
        "test": ["python/pytest"],
        "coverage": ["python/coverage", "python/pytest"],
        "format": ["python/black"],
        "imports": ["python/isort"],
        "refactor": ["python/rope", "python/pytoolconfig", "python/corvel_rope_refactor.py"],
        "typeCheck": ["python/mypy"],
        "lint": [f"bin/{architecture}/ruff", f"bin/{architecture}/node", "ruff/corvel-ruff.js",
                 "ruff/ruff-wasm-nodejs/ruff_wasm_bg.wasm"],
        "debug": ["python/debugpy"],
        "packageBuild": ["python/build"],
        "analyze": [f"bin/{architecture}/node", "pyright/index.js", "pyright/langserver.index.js"],
    }


def warn(message):
    print(f"layout_toolchain: {message}", file=sys.stderr)


def dpkg_query(package, field):
    result = subprocess.run(["dpkg-query", "-W", f"-f=${{{field}}}", package],
                            capture_output=True, text=True, check=False)
    return result.stdout if result.returncode == 0 else None


def installed(package):
    status = dpkg_query(package, "db:Status-Status")
    return status is not None and status.strip() == "installed"


def python_dependencies(package):
    """The python3-* packages a package depends on (first installed alternative)."""
    found = []
    for field in ("Depends", "Pre-Depends"):
        text = dpkg_query(package, field) or ""
        for clause in filter(None, (c.strip() for c in text.split(","))):
            for alternative in clause.split("|"):
                name = re.split(r"[\s(:]", alternative.strip(), maxsplit=1)[0]
                if name.startswith("python3-") and installed(name):
                    found.append(name)
                    break
    return found


def package_closure(roots):
    seen, order, pending = set(), [], list(roots)
    while pending:
        package = pending.pop(0)
        if package in seen:
            continue
        seen.add(package)
        if not installed(package):
            warn(f"{package} is not installed (scripts/setup installs it)")
            continue
        order.append(package)
        pending.extend(python_dependencies(package))
    return order


def top_level_entries(package):
    """The entries a package puts directly into Debian's dist-packages folder."""
    result = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=False)
    entries = []
    prefix = DIST_PACKAGES + "/"
    for line in result.stdout.splitlines():
        if line.startswith(prefix):
            entry = line[len(prefix):].split("/", 1)[0]
            if entry and entry != "__pycache__" and entry not in entries:
                entries.append(entry)
    return entries


def copy_package(source, destination, names=None):
    if names is None:
        shutil.copytree(source, destination, symlinks=True)
        return
    os.makedirs(destination)
    for name in names:
        shutil.copy2(os.path.join(source, name), os.path.join(destination, name))


def node_package_version(folder):
    try:
        with open(os.path.join(folder, "package.json"), encoding="utf-8") as handle:
            return json.load(handle).get("version")
    except (OSError, ValueError):
        return None


def lay_out(source, staging, architecture, node):
    versions = {}
    node_modules = os.path.join(source, "node_modules")
    bin_folder = os.path.join(staging, "bin", architecture)
    os.makedirs(bin_folder)

    if node and os.access(node, os.X_OK):
        os.symlink(node, os.path.join(bin_folder, "node"))
        version = subprocess.run([node, "--version"], capture_output=True, text=True, check=False).stdout.strip()
        versions["node"] = version
    else:
        warn("no node found: the folder offers neither analysis nor ruff")

    wasm = os.path.join(node_modules, "@astral-sh", "ruff-wasm-nodejs")
    if os.path.isdir(wasm):
        os.makedirs(os.path.join(staging, "ruff"))
        shutil.copy2(os.path.join(source, "ruff.js"), os.path.join(staging, "ruff", "corvel-ruff.js"))
        copy_package(wasm, os.path.join(staging, "ruff", "ruff-wasm-nodejs"),
                     ["package.json", "ruff_wasm.js", "ruff_wasm_bg.wasm", "LICENSE"])
        launcher = os.path.join(bin_folder, "ruff")
        shutil.copy2(os.path.join(source, "bin", "ruff"), launcher)
        os.chmod(launcher, 0o755)
        versions["ruff"] = node_package_version(wasm)
    else:
        warn(f"{wasm} is missing (scripts/setup runs npm ci): the folder has no ruff")

    pyright = os.path.join(node_modules, "pyright")
    if os.path.isdir(pyright):
        copy_package(pyright, os.path.join(staging, "pyright"))
        versions["pyright"] = node_package_version(pyright)
    else:
        warn(f"{pyright} is missing (scripts/setup runs npm ci): the folder has no pyright")

    python_folder = os.path.join(staging, "python")
    os.makedirs(python_folder)
    python_versions = {}
    for package in package_closure(ROOT_PACKAGES):
        python_versions[package] = (dpkg_query(package, "Version") or "").strip()
        for entry in top_level_entries(package):
            link = os.path.join(python_folder, entry)
            if os.path.lexists(link):
                continue
            if entry in COPIED_ENTRIES:
                shutil.copytree(os.path.join(DIST_PACKAGES, entry), link, symlinks=False,
                                ignore=shutil.ignore_patterns("__pycache__"))
            else:
                os.symlink(os.path.join(DIST_PACKAGES, entry), link)
    versions["python"] = python_versions
    # The module the application's Extract Method and Extract Variable run.
    shutil.copy2(os.path.join(source, "corvel_rope_refactor.py"), os.path.join(python_folder, "corvel_rope_refactor.py"))

    request_script = os.path.join(source, "lsp-request.js")
    if os.path.isfile(request_script):
        shutil.copy2(request_script, os.path.join(staging, "lsp-request.js"))
    return versions


def write_manifest(staging, architecture, versions):
    abi = f"cp{sys.version_info.major}{sys.version_info.minor}"
    matrix = f"linux-{architecture}-{abi}"
    capabilities = {}
    for name, artifacts in capability_artifacts(architecture).items():
        if all(os.path.exists(os.path.join(staging, artifact)) for artifact in artifacts):
            capabilities[name] = {"bundledArtifacts": artifacts, "bundledMatrix": matrix}
        else:
            warn(f"capability {name} is not offered: {', '.join(artifacts)} missing")
    manifest = {
        "schemaVersion": 2,
        "embeddedPython": {"abi": abi},
        "selectionPolicy": {
            "fallbackFromProjectToBundled": False,
            "compileAtRuntime": False,
            "missingCompatibility": "unavailable",
        },
        "compatibilityMatrices": {matrix: {"pythonABIs": [abi], "architectures": [architecture]}},
        "capabilities": capabilities,
        "versions": versions,
    }
    with open(os.path.join(staging, "Toolchain.lock.json"), "w", encoding="utf-8") as handle:
        json.dump(manifest, handle, indent=2, sort_keys=True)
        handle.write("\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--destination", required=True)
    parser.add_argument("--architecture", required=True)
    parser.add_argument("--node", default=shutil.which("node"))
    options = parser.parse_args()

    destination = os.path.abspath(options.destination)
    staging = destination + ".staging"
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    versions = lay_out(os.path.abspath(options.source), staging, options.architecture, options.node)
    write_manifest(staging, options.architecture, versions)

    previous = destination + ".previous"
    shutil.rmtree(previous, ignore_errors=True)
    if os.path.lexists(destination):
        os.rename(destination, previous)
    os.rename(staging, destination)
    shutil.rmtree(previous, ignore_errors=True)


if __name__ == "__main__":
    main()
