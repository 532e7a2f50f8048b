#!/usr/bin/env python3
"""Checks that every project include follows the layer table, that no two units include each
other through any path, and that no two subfolders of one feature do. Exit status 1 with one line
per offending include or cycle.

A unit is the smallest folder that owns its own contract: a feature folder with its subfolders,
an account or core module, the shared UI, the host, the app library's root files. Inside a feature,
its top folder holds what its subfolders share; the subfolders may use it and it may compose them,
but they never reach each other both ways."""
import os
import re
import sys

# Lower features first: a feature may include only the features listed before it.
FEATURE_ORDER = [
    "library", "ai", "settings", "sync", "export", "agent", "inbox", "scheme", "reader", "thoughts", "mine",
    "desktop", "shell",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:app|account|host)/[^"]+)"', re.M)


def unit_of(path):
    """The unit a file or include path belongs to, e.g. 'features/reader', 'core/database'."""
    parts = path.split("/")
    top = parts[0]
    if top == "host":
        return "host/api" if len(parts) > 2 and parts[1] == "api" else "host"
    if top == "account":
        if len(parts) > 3 and parts[1] == "src":
            return "account/" + parts[2]
        return "account"
    if top == "app":
        if len(parts) > 3 and parts[1] in ("features", "core"):
            return parts[1] + "/" + parts[2]
        if len(parts) > 2 and parts[1] in ("core", "ui"):
            return parts[1]
        return "root"
    return None


def layer_allows(src, dst):
    """Whether unit src may include unit dst under the table in docs/architecture.md."""
    if src == dst or dst is None:
        return True
    if src == "root":
        return True
    if dst == "root":
        return False
    if src == "host/api":
        return False
    if src == "host":
        return dst == "host/api"
    if src.startswith("account"):
        return dst.startswith("account")
    lower = dst.startswith("account") or dst == "host/api"
    if src == "core" or src.startswith("core/"):
        return lower or dst == "core" or dst.startswith("core/")
    if src == "ui":
        return lower or dst == "core" or dst.startswith("core/")
    if src.startswith("features/"):
        if lower or dst == "ui" or dst == "core" or dst.startswith("core/"):
            return True
        if dst.startswith("features/"):
            mine, theirs = src.split("/")[1], dst.split("/")[1]
            if mine not in FEATURE_ORDER or theirs not in FEATURE_ORDER:
                return False
            return FEATURE_ORDER.index(theirs) < FEATURE_ORDER.index(mine)
    return False


def subfolder_of(path):
    """The subfolder of a feature a file or include path lies in, e.g. 'features/desktop/sidebar'; None
    for anything outside a feature's subfolders (its top folder's own files included)."""
    parts = path.split("/")
    if len(parts) > 4 and parts[0] == "app" and parts[1] == "features":
        return "/".join(parts[1:-1])
    return None


def collect(root):
    """The includes between units, and those between subfolders of one feature, each with where
    they are written."""
    edges, inner = {}, {}
    for top in ("app", "account", "host"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                src = unit_of(rel)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    line = text.count("\n", 0, m.start()) + 1
                    where = f"{rel}:{line}: {m.group(1)}"
                    edges.setdefault((src, unit_of(m.group(1))), []).append(where)
                    mine, theirs = subfolder_of(rel), subfolder_of(m.group(1))
                    if mine and theirs and mine.split("/")[1] == theirs.split("/")[1]:
                        inner.setdefault((mine, theirs), []).append(where)
    return edges, inner


def cycles(edges):
    graph = {}
    for (a, b) in edges:
        if a != b and b is not None:
            graph.setdefault(a, set()).add(b)
    found, state, stack = [], {}, []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(graph.get(n, ())):
            if state.get(m) == 1:
                found.append(stack[stack.index(m):] + [m])
            elif m not in state:
                visit(m)
        stack.pop()
        state[n] = 2

    for n in sorted(graph):
        if n not in state:
            visit(n)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    edges, inner = collect(root)
    problems = []
    for (src, dst), where in sorted(edges.items(), key=lambda e: (e[0][0] or "", e[0][1] or "")):
        if not layer_allows(src, dst):
            problems += [f"{w}  ({src} -> {dst} goes against the layer table)" for w in where]
    for cycle in cycles(edges):
        problems.append("folder cycle: " + " -> ".join(cycle))
    for cycle in cycles(inner):
        problems.append("subfolder cycle: " + " -> ".join(cycle))
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"layers: {sum(len(w) for w in edges.values())} includes follow the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
