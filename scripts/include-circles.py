#!/usr/bin/env python3
"""Include circles between the source files of the tree.

A header and its .cpp count as one file (X.h + X.cpp = X), since a class's implementation that includes
a header ties the class to it as much as its header would. Prints every circle (strongly connected set)
of more than one file, largest first, and exits 1 when one is larger than the limit (default 3).

    scripts/include-circles.py [--limit N] [FOLDER...]     (default: the whole tree)
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = {"build", "build-asan", "build-tsan", "tests", "bench", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit(path):
    return os.path.splitext(path)[0]


def collect(folders):
    graph = {}
    for top in folders:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = [d for d in dirnames if d not in SKIP]
            for name in filenames:
                if not name.endswith((".h", ".cpp")):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), ROOT)
                with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                src = unit(rel)
                edges = graph.setdefault(src, set())
                for inc in INCLUDE.findall(text):
                    target = inc if os.path.exists(os.path.join(ROOT, inc)) else os.path.normpath(os.path.join(os.path.dirname(rel), inc))
                    if os.path.exists(os.path.join(ROOT, target)) and unit(target) != src:
                        edges.add(unit(target))
    return graph


def circles(graph):
    # Tarjan's strongly connected components, iteratively.
    index, low, on, stack, out, counter = {}, {}, set(), [], [], [0]
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter[0]; counter[0] += 1
        stack.append(start); on.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]; counter[0] += 1
                    stack.append(nxt); on.add(nxt)
                    work.append((nxt, iter(sorted(graph.get(nxt, ())))))
                    advanced = True
                    break
                if nxt in on:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    n = stack.pop(); on.discard(n); comp.append(n)
                    if n == node:
                        break
                if len(comp) > 1:
                    out.append(sorted(comp))
    return sorted(out, key=len, reverse=True)


def main(argv):
    limit = 3
    if len(argv) > 1 and argv[0] == "--limit":
        limit = int(argv[1]); argv = argv[2:]
    folders = argv or [d for d in sorted(os.listdir(ROOT)) if os.path.isdir(os.path.join(ROOT, d)) and d not in SKIP and not d.startswith(".")]
    found = circles(collect(folders))
    for comp in found:
        print(f"{len(comp)} files: {' '.join(comp)}")
    if not found:
        print("no include circles")
    return 1 if found and len(found[0]) > limit else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
