#!/usr/bin/env python3
"""Include circles in the source tree, from the quoted #include lines.

Two graphs are checked:
- folders: the source folders (platform's four layers count as four); an edge A -> B when a file
  in A includes a file in B;
- components: a header and the source file of the same name in the same folder are one component
  (they change together); an edge when any file of one includes a file of the other.

Every strongly connected part with more than one member is a circle. The script prints the folder
circles and every component circle, largest first, and exits with 1 when a folder circle exists or
a component circle is larger than --max (default 3) inside the folders given with --check (default:
all of them).

    scripts/include-circles.py                      # the whole tree
    scripts/include-circles.py --check browser library --max 3
"""
import argparse
import os
import re
import sys
from collections import defaultdict

SOURCE_FOLDERS = [
    "platform/os", "platform/kit", "platform/aax", "platform/gui",
    "core", "engine", "storage", "library", "editor", "online", "browser", "instance",
    "formats/aax", "host", "tools",
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
EXTS = (".h", ".hpp", ".cpp", ".c", ".inl")


def folder_of(rel):
    for f in sorted(SOURCE_FOLDERS, key=len, reverse=True):
        if rel == f or rel.startswith(f + "/"):
            return f
    return None


def component_of(rel):
    stem, _ = os.path.splitext(rel)
    if stem.endswith("-inl"):
        stem = stem[:-4]
    return stem


def scan(root):
    files = []
    for f in SOURCE_FOLDERS:
        base = os.path.join(root, f)
        for dirpath, _, names in os.walk(base):
            for n in names:
                if n.endswith(EXTS):
                    files.append(os.path.relpath(os.path.join(dirpath, n), root))
    known = set(files)
    edges = defaultdict(set)
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        for inc in INCLUDE.findall(text):
            local = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
            if inc in known:
                edges[rel].add(inc)
            elif local in known:
                edges[rel].add(local)
    return files, edges


def sccs(nodes, edges):
    """Tarjan's algorithm, iterative so that deep graphs do not hit the recursion limit."""
    index, low, on, stack, out = {}, {}, set(), [], []
    counter = [0]
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(edges.get(w, ())))))
                    advanced = True
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                part = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    part.append(w)
                    if w == v:
                        break
                if len(part) > 1:
                    out.append(sorted(part))
    return sorted(out, key=lambda p: (-len(p), p))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--check", nargs="*", default=None, help="folders whose component circles are held to --max")
    ap.add_argument("--max", type=int, default=3, help="largest component circle allowed")
    ap.add_argument("--edges", nargs=2, metavar=("FROM", "TO"), help="list the includes from one folder into another")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    files, edges = scan(root)

    if args.edges:
        for src in sorted(edges):
            if folder_of(src) != args.edges[0]:
                continue
            for dst in sorted(edges[src]):
                if folder_of(dst) == args.edges[1]:
                    print(f"{src} -> {dst}")
        return 0

    fedges = defaultdict(set)
    cedges = defaultdict(set)
    for src, dsts in edges.items():
        for dst in dsts:
            a, b = folder_of(src), folder_of(dst)
            if a != b:
                fedges[a].add(b)
            ca, cb = component_of(src), component_of(dst)
            if ca != cb:
                cedges[ca].add(cb)
    folders = sorted({folder_of(f) for f in files})
    components = sorted({component_of(f) for f in files})

    failed = False
    fc = sccs(folders, fedges)
    print(f"folder circles: {len(fc)}")
    for part in fc:
        failed = True
        print(f"  {len(part)} folders: {' '.join(part)}")

    cc = sccs(components, cedges)
    checked = set(args.check) if args.check else set(SOURCE_FOLDERS)
    print(f"component circles: {len(cc)}")
    for part in cc:
        inside = {folder_of(c) for c in part}
        over = len(part) > args.max and inside & checked
        failed |= bool(over)
        mark = "  TOO LARGE" if over else ""
        print(f"  {len(part)} components{mark}: {' '.join(part)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
