#!/usr/bin/env python3
"""Checks that the functions src/app/link/hot-text.ld lists lead the agent's code.

    resident_text_check.py PROGRAM LINKER_SCRIPT

Fails when the program has no such section, when a listed function the program holds lies outside it (the
script did not reach the linker, or another rule took the function), when the program's entry point is not in
it, or when fewer than half of the listed functions are still in the program (the list is out of date: run
tools/text-order/text-order).
"""

import re
import subprocess
import sys


def main():
    program, script = sys.argv[1], sys.argv[2]
    listed = set()
    for line in open(script):
        match = re.match(r"\s+\*\(\.text\.(?:(?:startup|hot|exit)\.)?(\S+)\)$", line)
        if match:
            listed.add(match.group(1))
    headers = subprocess.run(["readelf", "--section-headers", "--wide", program], capture_output=True, text=True,
                             check=True).stdout
    section = re.search(r"\]\s+\.text\.resident\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", headers)
    if not section:
        sys.exit(f"{program} has no .text.resident section: {script} did not reach the linker")
    start, size = int(section.group(1), 16), int(section.group(2), 16)
    symbols = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    # A function of internal linkage can have namesakes in other objects, one of them put elsewhere (a rarely
    # run part, say): a name counts as placed when one of its functions is.
    present, placed = set(), set()
    entry = None
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) != 3 or fields[1] not in "tTwW":
            continue
        address, name = int(fields[0], 16), fields[2]
        if name == "_start":
            entry = address
        if name in listed:
            present.add(name)
            if start <= address < start + size:
                placed.add(name)
    outside = present - placed
    print(f"{len(listed)} functions listed, {len(present)} in the program, {len(outside)} of them outside "
          f".text.resident ({size} bytes)")
    failures = []
    if not listed:
        failures.append(f"{script} lists no function: run tools/text-order/text-order")
    if outside:
        failures.append("listed functions outside .text.resident: " + ", ".join(sorted(outside)[:10]))
    if entry is None or not start <= entry < start + size:
        failures.append("the entry point _start is not in .text.resident")
    if len(present) * 2 < len(listed):
        failures.append("fewer than half of the listed functions are in the program: run tools/text-order/text-order")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
