#!/usr/bin/env python3
"""Checks that the folders of src/ include one another only downwards, along the layers

    core <- reference
    core <- formats <- engine <- output, grid <- cli, dialogue <- main.cpp
    cli <- mpi (quendrill-mpi)
    (main.cpp also includes output, for the signal handlers of AtomicFile)

(each folder may include only the folders listed for it below), and that no include cycle
exists between files. Prints every offending include and exits 1 when there is one."""
import os
import re
import sys

ALLOWED = {
    "core": set(),
    "reference": {"core"},
    "formats": {"core"},
    "engine": {"core"},
    "output": {"core", "formats"},
    "grid": {"core", "engine", "output"},
    "cli": {"core", "formats", "engine", "output", "grid"},
    "dialogue": {"core", "formats", "engine", "output"},
    "mpi": {"core", "formats", "engine", "output", "grid", "cli"},
    ".": {"cli", "dialogue", "output"},
}

def main():
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    bad = []
    graph = {}
    for root, _, files in os.walk(top):
        folder = os.path.relpath(root, top).split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith((".cpp", ".hpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, top)
            if folder not in ALLOWED:
                bad.append(f"src/{rel}: folder '{folder}' is not a known layer")
                continue
            graph[rel] = []
            with open(path, encoding="utf-8", errors="replace") as f:
                for line_no, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not m:
                        continue
                    inc = m.group(1)
                    target = inc.split("/")[0] if "/" in inc else None
                    if target is None or not os.path.exists(os.path.join(top, inc)):
                        bad.append(f"src/{rel}:{line_no}: include \"{inc}\" is not a path "
                                   "from src/ (write folder/File.hpp)")
                        continue
                    graph[rel].append(inc)
                    if target != folder and target not in ALLOWED[folder]:
                        bad.append(f"src/{rel}:{line_no}: {folder} may not include {target} "
                                   f"(\"{inc}\")")
    # File-level cycles.
    state = {}
    def visit(node, stack):
        state[node] = 1
        for nxt in graph.get(node, []):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):] + [nxt] if nxt in stack else [node, nxt]
                bad.append("include cycle: " + " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt, stack + [nxt])
        state[node] = 2
    for node in graph:
        if node not in state:
            visit(node, [node])
    for line in bad:
        print(line)
    if bad:
        return 1
    print(f"layers: {len(graph)} files of src/ include downwards only, no cycle")
    return 0

if __name__ == "__main__":
    sys.exit(main())
