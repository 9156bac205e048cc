#!/usr/bin/env python3
"""Prints "name width length" for every *PaperDimension line of a PPD file, read on its own."""
import re
import sys

LINE = re.compile(r'^\*PaperDimension\s+([^/:\s]+)(?:/[^:]*)?:\s*"\s*(\S+)\s+(\S+)\s*"')

with open(sys.argv[1], encoding="latin-1") as ppd:
    for line in ppd:
        match = LINE.match(line)
        if match:
            print(match.group(1), float(match.group(2)), float(match.group(3)))
