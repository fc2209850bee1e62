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

# The client: the shell and the Parts beside it (boards, charts, trading) use every floor below.
CLIENT_BELOW = PLATFORM + ["include", "public", "dio", "mqindex", "controls"]
PARTS = ["client/boards", "client/charts", "client/trading"]
ALLOWED["client/shell"] = CLIENT_BELOW
for part in PARTS:
    ALLOWED[part] = CLIENT_BELOW
# The shell's public interface: the only shell headers a Part may include.
SHELL_PUBLIC = {
    "Terminal.h",      # the context: settings, rights, tool tip, notices, the main window's services
    "Registry.h",      # the one registration per Part folder, the order desk, the formula dialogs' calls
    "MultiView.h",     # the page and the panes a view lives in
    "PaneMessages.h",  # the messages of the page and its panes
    "ViewAttr.h",      # the records that say what a pane shows (the page files' format)
    "Views.h",         # the view kinds as the page and the main window reach them
    "MVCmdBox.h",      # a pane's command strip
    "ChartPanes.h",    # what the shell asks of a chart pane; the drawing-tool palette
    "ViewServices.h",  # what the views share: fonts, quote fields, sorts, instrument lists, drops, printing
    "Alarm.h",         # the alarm object and its plain windows
    "QuoteOptionDlg.h", "InputTextDlg.h", "EdtBlk.h", "PageList.h",  # the shell's dialogs the views open
    "DialogBuild.h",   # building a dialog in code
}
# The one place of the shell that names the Parts: the program's registration.
SHELL_REGISTRATION = "client/shell/program/"


def client_fault(rel, own, target, to):
    """Why a client include breaks the client's rules, or None."""
    if own in PARTS and to == "client/shell":
        if os.path.dirname(target) != "client/shell" or os.path.basename(target) not in SHELL_PUBLIC:
            return f"{own} may include only the shell's public headers, not {target}"
    if own in PARTS and to in PARTS and to != own:
        return f"{own} must not include another Part's {target}"
    if own == "client/shell" and to in PARTS and not rel.startswith(SHELL_REGISTRATION):
        return f"client/shell must not include {target} outside the program's registration"
    return None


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
                        fault = client_fault(rel, own, target, to)
                        if fault:
                            faults.append(f"{rel}:{number}: {fault}")
                            continue
                        if to == own or to in ALLOWED[own] or (to is None and target.startswith(own + "/")):
                            continue
                        if (own == "client/shell" and to in PARTS) or (own in PARTS and to == "client/shell"):
                            continue  # the registration; the shell's public headers
                        faults.append(f"{rel}:{number}: {own} must not include {target}")
    for fault in faults:
        print(fault)
    print(f"{checked} files checked, {len(faults)} wrong-way includes")
    return 1 if faults or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
