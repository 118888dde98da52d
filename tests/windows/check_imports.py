#!/usr/bin/python3
"""Reads a built Windows executable and checks what it asks of the system when it starts: its
subsystem (a GUI program opens no console) and the functions it imports by name (a function the
loader cannot find in an older release stops the program before its first line runs).

    check_imports.py EXE --subsystem gui [--absent user32.dll!GetDpiForWindow ...]

Prints every mismatch and exits with status 1 when there is one. Needs Debian's python3-pefile.
"""

import argparse
import sys

import pefile

SUBSYSTEMS = {"gui": 2, "console": 3}


def imported(pe):
    """{(dll in lower case, function name)} of the import table, delay-loaded imports included."""
    found = set()
    for attribute in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        for entry in getattr(pe, attribute, []):
            dll = entry.dll.decode("ascii").lower()
            for symbol in entry.imports:
                if symbol.name is not None:
                    found.add((dll, symbol.name.decode("ascii")))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("--subsystem", required=True, choices=sorted(SUBSYSTEMS))
    parser.add_argument("--absent", action="append", default=[], metavar="DLL!FUNCTION",
                        help="a function that must not be imported directly")
    arguments = parser.parse_args()

    pe = pefile.PE(arguments.exe)
    failures = []
    subsystem = pe.OPTIONAL_HEADER.Subsystem
    if subsystem != SUBSYSTEMS[arguments.subsystem]:
        failures.append(f"subsystem: expected {arguments.subsystem} "
                        f"({SUBSYSTEMS[arguments.subsystem]}), got {subsystem}")
    table = imported(pe)
    if not table:
        failures.append("the import table is empty or unreadable")
    for absent in arguments.absent:
        dll, _, function = absent.partition("!")
        if (dll.lower(), function) in table:
            failures.append(f"imports {function} from {dll} directly")

    for failure in failures:
        print(f"{arguments.exe}: {failure}")
    if failures:
        return 1
    print(f"ok: {arguments.exe}: {arguments.subsystem} subsystem, {len(table)} imports, "
          f"none of {', '.join(arguments.absent) or 'nothing'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
