#!/usr/bin/env python3
"""Checks that the source folders stand in layers.

Every quoted include of server/, launcher/ and common/ is resolved against the include roots
the build uses. A folder may include only itself and the folders of a lower layer, and no two
files may include each other, directly or through others. Prints the folder graph; exits 1 and
names each offending include or cycle when the rule is broken.
"""
import os
import re
import sys

TOP = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

# Lower layers first. A folder not listed is its top folder's own (launcher/windows/window ...).
LAYERS = [
    ["common"],
    ["server/text", "launcher/core"],
    ["server/platform", "launcher/qt", "launcher/windows/window", "launcher/windows"],
    ["server/http", "launcher/windows/app"],
    ["server/pages"],
    ["server/site"],
    ["server/serving", "server/upload", "server/login"],
    ["server/program"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
ROOTS = ["", "server", "launcher", "launcher/core", "launcher/qt", "launcher/windows",
         "launcher/windows/window"]
SOURCES = (".h", ".cpp", ".in")


def folder_of(path):
    """The deepest listed folder that holds path."""
    parts = path.split("/")[:-1]
    while parts:
        name = "/".join(parts)
        if name in RANK:
            return name
        parts.pop()
    return None


def source_files():
    for top in ("server", "launcher", "common"):
        for folder, _, names in os.walk(os.path.join(TOP, top)):
            for name in names:
                if name.endswith(SOURCES):
                    yield os.path.relpath(os.path.join(folder, name), TOP)


def resolve(include, source):
    own = os.path.normpath(os.path.join(os.path.dirname(source), include))
    candidates = [own] + [os.path.normpath(os.path.join(root, include)) for root in ROOTS]
    for candidate in candidates:
        if os.path.isfile(os.path.join(TOP, candidate)):
            return candidate
    return None


def main():
    files = sorted(source_files())
    edges = {}
    problems = []
    graph = {}
    for source in files:
        with open(os.path.join(TOP, source), encoding="utf-8", errors="replace") as text:
            includes = re.findall(r'^\s*#\s*include\s+"([^"]+)"', text.read(), re.M)
        for include in includes:
            target = resolve(include, source)
            if target is None or target == source:
                continue
            edges.setdefault(source, set()).add(target)
            a, b = folder_of(source), folder_of(target)
            if a is None or b is None or a == b:
                continue
            graph.setdefault(a, set()).add(b)
            if RANK[b] >= RANK[a]:
                problems.append(f"{source} includes {target}: {b} is not below {a}")

    # Header and source of one name count as one unit: a cycle through them is a cycle.
    def unit(path):
        return os.path.splitext(path)[0]

    units = {}
    for source, targets in edges.items():
        for target in targets:
            if unit(source) != unit(target):
                units.setdefault(unit(source), set()).add(unit(target))
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(units.get(node, ())):
            if state.get(nxt) == "open":
                problems.append("file cycle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"

    sys.setrecursionlimit(10000)
    for node in sorted(units):
        if node not in state:
            visit(node, [node])

    for folder in sorted(graph, key=lambda f: (RANK[f], f)):
        print(f"  {folder:26} -> {', '.join(sorted(graph[folder]))}")
    for problem in problems:
        print("LAYER FAULT: " + problem)
    print(f"{len(problems)} layer faults")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
