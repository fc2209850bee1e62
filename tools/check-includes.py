#!/usr/bin/env python3
"""Checks that every #include of the project's own headers points down the floors.

Usage: check-includes.py [source root]. Prints each wrong-way include and exits 1 if any.
"""
import os
import re
import sys

# What each folder may include of the project's folders (its own folder always).
PLATFORM = ["platform/core", "platform/msg", "platform/gdi", "platform/win", "platform/forms"]
ALLOWED = {
    "platform/core": [],
    "platform/msg": ["platform/core"],
    "platform/gdi": ["platform/core"],
    "platform/win": ["platform/core", "platform/msg", "platform/gdi"],
    "platform/forms": ["platform/core", "platform/msg", "platform/gdi", "platform/win"],
    "include": PLATFORM,
    "public": PLATFORM + ["include"],
    "controls": PLATFORM,
}
# The data core and the formula engine use the base library and the platform below forms.
BELOW_FORMS = PLATFORM[:-1] + ["include", "public"]
ALLOWED["dio"] = BELOW_FORMS + ["mqindex/desenc"]
ALLOWED["mqindex"] = BELOW_FORMS + ["dio"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The checked folder a file or included path belongs to, or None."""
    for folder in sorted(ALLOWED, key=len, reverse=True):
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    checked = 0
    for folder in ALLOWED:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                own = folder_of(rel)
                if own != folder:
                    continue  # a deeper checked folder takes it
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if "/" not in target:
                            continue  # a header beside the file
                        to = folder_of(target)
                        if to is None and not os.path.exists(os.path.join(root, target)):
                            continue  # not one of ours
                        if to == own or to in ALLOWED[own] or (to is None and target.startswith(own + "/")):
                            continue
                        faults.append(f"{rel}:{number}: {own} must not include {target}")
    for fault in faults:
        print(fault)
    print(f"{checked} files checked, {len(faults)} wrong-way includes")
    return 1 if faults or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
