#!/usr/bin/env python3
"""Preprocessed lines of each translation unit of a build tree, from its compile_commands.json.

Usage: scripts/tu-lines.py BUILD_DIR [PATH_PREFIX ...] [--top N] [--all]
Preprocesses every unit once and prints the heaviest N (10 by default; --all prints every one),
the median and the total of them all, then the same for the units whose source path starts with
each PATH_PREFIX (relative to the repository root).
"""
import json
import os
import shlex
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def preprocess_command(entry):
    """The unit's compile command as a preprocessing run: no object, no debug or sanitizer
    flags, and no precompiled header forced in, so that a source counts as what it includes."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = 0
    for i, a in enumerate(args):
        if skip:
            skip -= 1
            continue
        if a == "-o":
            skip = 1
            continue
        if a == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
            skip = 1
            continue
        if a == "-Xclang" and i + 2 < len(args) and args[i + 1] in ("-include-pch", "-include") \
                and "cmake_pch" in args[i + 2]:
            skip = 2
            continue
        if a in ("-c", "-Winvalid-pch") or a.startswith("-fsanitize") or a.startswith("-g"):
            continue
        out.append(a)
    return out + ["-E", "-P"]


def lines_of(entry):
    cmd = preprocess_command(entry)
    r = subprocess.run(cmd, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return r.stdout.count(b"\n") if r.returncode == 0 else -1


def summary(label, counts):
    good = [n for n in counts if n >= 0]
    if good:
        print(f"{label}: units {len(good)}  median {int(statistics.median(good))}  total {sum(good)}")


def main():
    argv = [a for a in sys.argv[1:]]
    top = 10
    if "--top" in argv:
        i = argv.index("--top")
        top = int(argv[i + 1])
        del argv[i:i + 2]
    show_all = "--all" in argv
    argv = [a for a in argv if a != "--all"]
    build, prefixes = argv[0], argv[1:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    chosen = []
    seen = set()
    for e in entries:
        if "cmake_pch" in e["file"]:
            continue
        rel = os.path.relpath(e["file"], root)
        if rel not in seen:
            seen.add(rel)
            chosen.append((rel, e))
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        counts = list(pool.map(lambda p: lines_of(p[1]), chosen))
    rows = sorted(zip(counts, (r for r, _ in chosen)), reverse=True)
    for n, rel in (rows if show_all else rows[:top]):
        print(f"{n:9d}  {rel}")
    summary("all", counts)
    for prefix in prefixes:
        summary(prefix, [n for n, rel in rows if rel.startswith(prefix)])


if __name__ == "__main__":
    main()
