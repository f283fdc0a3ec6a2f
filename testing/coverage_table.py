#!/usr/bin/env python3
"""Prints the line and branch coverage of each source folder from a gcovr JSON report.

Usage: coverage_table.py SOURCE_ROOT GCOVR_JSON

A header reached through a folder's link in the build tree is the same file as the one in the
source folder: their counts are merged line by line before anything is counted. Tests and the
code that only serves them (testing/, fuzz/, bench/, examples/) are left out.
"""

import json
import os
import sys

FOLDERS = ["console/system", "console/records", "console/files", "console/screen", "repairs", "olddb", "newdb", "collapse", "index", "kjconv", "kjdump"]


def merged_files(root, report):
    """Maps each source file, relative to root, to {line number: [count, branch counts]}."""
    files = {}
    for entry in report["files"]:
        path = os.path.relpath(os.path.realpath(os.path.join(root, entry["file"])), root)
        lines = files.setdefault(path, {})
        for line in entry["lines"]:
            if line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                continue
            merged = lines.setdefault(line["line_number"], [0, []])
            merged[0] += line["count"]
            branches = merged[1]
            for index, branch in enumerate(line["branches"]):
                if index == len(branches):
                    branches.append(0)
                branches[index] += branch["count"]
    return files


def folder_of(path):
    """The source folder a file is counted in, or None for a test or a file outside them."""
    folder, name = os.path.split(path)
    if folder not in FOLDERS or name.endswith("_test.cpp"):
        return None
    return folder


def percent(covered, total):
    return f"{100.0 * covered / total:5.1f}%" if total else "     -"


def main():
    root = os.path.realpath(sys.argv[1])
    with open(sys.argv[2]) as stream:
        files = merged_files(root, json.load(stream))

    # [lines covered, lines, branches covered, branches] per folder
    figures = {folder: [0, 0, 0, 0] for folder in FOLDERS}
    for path, lines in files.items():
        folder = folder_of(path)
        if folder is None:
            continue
        sums = figures[folder]
        for count, branches in lines.values():
            sums[0] += count > 0
            sums[1] += 1
            sums[2] += sum(branch > 0 for branch in branches)
            sums[3] += len(branches)
    figures["total"] = [sum(column) for column in zip(*figures.values())]

    print(f"{'folder':<17}{'lines':<22}   branches")
    for folder, (lines_hit, lines, branches_hit, branches) in figures.items():
        print(f"{folder:<17}{lines_hit:>6} of {lines:>5} {percent(lines_hit, lines)}   "
              f"{branches_hit:>6} of {branches:>5} {percent(branches_hit, branches)}")
    print("Branches leave out a call's exit by an exception and the branches on lines that hold")
    print("no code of their own, such as a closing brace.")


if __name__ == "__main__":
    main()
