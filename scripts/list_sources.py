#!/usr/bin/env python3
"""Keeps the source lists of the CMake files in step with the tree.

Each list stands between a line "# sources: KEY" and a line "# end sources";
KEY names the folders the list holds (see LISTS). Run without arguments to
rewrite the lists; with --check to fail (exit 1, naming the files) when a list
differs from the tree, so that a new source cannot be left out of the build.
"""
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Key -> (CMake file the list is in, globs relative to the root, names left out).
LIBRARY_LISTS = {
    "platform": ["platform/*.cpp"],
    "xml": ["xml/*.cpp"],
    "graphics": ["platform/graphics/*.cpp"],
    "memtable": ["memtable/*.cpp"],
    "gridexport": ["gridexport/*.cpp"],
    "script": ["script/parser/*.cpp", "script/runtime/*.cpp", "script/expr/*.cpp", "script/lib/*.cpp"],
    "script-data": ["script/parser/data/*"],
    "report": ["report/storage/*.cpp", "report/model/*.cpp", "report/engine/*.cpp"],
    "report-data": ["report/storage/data/*"],
    "export": ["report/export/*.cpp"],
    "report_model": ["tests/support/report_model/*.cpp"],
    "cli": ["cli/*.cpp"],
    "ui": ["app/*.cpp", "ui/*.cpp", "ui/designer/*.cpp"],
}
MAIN_FILES = {"cli/main.cpp", "app/main.cpp", "tests/support/make_samples.cpp", "bench/bench_data.cpp",
              "fuzz/replay_main.cpp"}


def files(patterns, base):
    out = []
    for pattern in patterns:
        for f in sorted(glob.glob(os.path.join(ROOT, pattern))):
            rel = os.path.relpath(f, ROOT)
            if rel in MAIN_FILES or os.path.isdir(f):
                continue
            out.append(os.path.relpath(f, base))
    return out


def entries(cmake_file, key):
    base = os.path.dirname(cmake_file)
    if cmake_file.endswith("bench/CMakeLists.txt"):
        return [os.path.splitext(f)[0] for f in files(["bench/bench_*.cpp"], base)]
    if cmake_file.endswith("fuzz/CMakeLists.txt"):
        return [os.path.splitext(f)[0] for f in files(["fuzz/fuzz_*.cpp"], base)]
    if key == "support":
        return files(["tests/support/*.cpp"], base)
    if key.startswith("tests/"):
        return files([key + "/*.cpp"], base)
    return files(LIBRARY_LISTS[key], base)


def refreshed(cmake_file):
    text = open(cmake_file, encoding="utf-8").read()

    def fill(m):
        indent, key = m.group(1), m.group(2)
        body = "".join(indent + e + "\n" for e in entries(cmake_file, key))
        return f"{indent}# sources: {key}\n{body}{indent}# end sources"

    return text, re.sub(r"([ \t]*)# sources: (\S+)\n.*?[ \t]*# end sources", fill, text, flags=re.S)


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for rel in ("CMakeLists.txt", "tests/CMakeLists.txt", "bench/CMakeLists.txt", "fuzz/CMakeLists.txt"):
        path = os.path.join(ROOT, rel)
        old, new = refreshed(path)
        if old != new:
            stale.append(rel)
            if not check:
                open(path, "w", encoding="utf-8").write(new)
    # A test folder with sources but no program of its own would never run.
    tests = open(os.path.join(ROOT, "tests/CMakeLists.txt"), encoding="utf-8").read()
    for d in sorted({os.path.dirname(os.path.relpath(f, ROOT))
                     for f in glob.glob(os.path.join(ROOT, "tests/**/test_*.cpp"), recursive=True)}):
        if f"# sources: {d}\n" not in tests:
            stale.append(f"tests/CMakeLists.txt (no program for {d})")
    if check and stale:
        print("source lists out of date: " + ", ".join(stale) + " (run scripts/list_sources.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
