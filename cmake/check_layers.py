#!/usr/bin/env python3
"""The layering rule of src/: every #include of a production file points down, never up.

    check_layers.py ROOT SOURCE...

ROOT is the project's directory; the SOURCEs are the program's source files as the build links
them into the tool (relative to ROOT or absolute). The production files are those sources and
every header of src/ that they include, directly or through other headers; the tests, their
support headers and the fake host are none of them, as they are linked into no part of the tool.

The folders of src/ are layers, from the bottom up: base host host/linux text runtime files table
run index convert driver (a file of src/host/linux belongs to host/linux, not to host). A
production file may include a file of its own folder or of a folder below it, and the standard and
system headers (<...>). Every other include fails the check: one of a folder above its own, one
of a folder that has no place in the order, and one that names no file of src/. Each is shown
with its place, and the check ends with status 1.
"""

import os
import re
import sys

LAYERS = ["base", "host", "host/linux", "text", "runtime", "files", "table", "run", "index",
          "convert", "driver"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path, src):
    """The folder of src/ that holds path ("host/linux" for src/host/linux/x.h), or None for a
    file outside src/ or at its top."""
    relative = os.path.relpath(path, src)
    if relative.startswith(os.pardir) or os.sep not in relative:
        return None
    folder = os.path.dirname(relative).replace(os.sep, "/")
    return folder


def includes(path):
    """(line number, included name) for every quoted include of the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def resolve(name, including, src):
    """The file that a quoted include names, found as the compiler finds it: beside the including
    file, or below src/ (the include directory of the build); None when there is none."""
    for base in (os.path.dirname(including), src):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def check(root, sources):
    src = os.path.join(root, "src")
    pending = [os.path.normpath(os.path.join(root, s)) for s in sources]
    seen = set()
    faults = []
    count = 0
    while pending:
        path = pending.pop()
        if path in seen:
            continue
        seen.add(path)
        shown = os.path.relpath(path, root)
        own = layer_of(path, src)
        if own not in LAYERS:
            faults.append(f"{shown}: a production file outside the layers ({' '.join(LAYERS)})")
            continue
        for number, name in includes(path):
            count += 1
            target = resolve(name, path, src)
            where = f'{shown}:{number}: #include "{name}"'
            if target is None:
                faults.append(f"{where}: no file of src/ has that name")
                continue
            layer = layer_of(target, src)
            if layer not in LAYERS:
                faults.append(f"{where}: {layer or 'its folder'} is no layer of src/")
                continue
            pending.append(target)
            if LAYERS.index(layer) > LAYERS.index(own):
                faults.append(f"{where}: {own} may not include {layer}, a layer above it")
    return len(seen), count, faults


def main(argv):
    if len(argv) < 3:
        print("usage: check_layers.py ROOT SOURCE...", file=sys.stderr)
        return 2
    files, count, faults = check(argv[1], argv[2:])
    for fault in faults:
        print(fault)
    if faults:
        print(f"layers: {len(faults)} include(s) against the order {' < '.join(LAYERS)}")
        return 1
    print(f"layers: {count} includes of {files} production files, every one pointing down")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
