#!/usr/bin/env python3
"""Writes the bonus program granted for invitations: a shared program file of catalogue poses.

Usage: make-bonus-program.py <asanas.json> <output .qjw>
The entries get a fixed date, so the same input gives the same bytes."""
import json
import plistlib
import sys
import zipfile

NAME = "Friends' flow"
# A fixed identifier: the import recognises the program again by it.
UUID = "6C1F3E2A-9B47-4D85-A0E3-5F2B7C19D4A6"
POSES = [("1", 30), ("2", 30), ("5", 45), ("8", 30), ("3", 40), ("6", 30), ("4", 60)]


def main():
    source, output = sys.argv[1:3]
    with open(source, encoding="utf-8") as f:
        known = {a["identifier"] for a in json.load(f)["asanas"]}
    poses = [{"ShareManagerPoseAsanaIdentifierKey": identifier, "ShareManagerPoseDurationKey": seconds}
             for identifier, seconds in POSES if identifier in known]
    if not poses:
        sys.exit("make-bonus-program: none of the poses is in the catalogue")
    program = {"ShareManagerProgramIdentifierKey": UUID, "ShareManagerProgramNameKey": NAME,
               "ShareManagerProgramPosesKey": poses}
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in (("program.qjwp", plistlib.dumps(program, fmt=plistlib.FMT_XML)),
                           ("asanas.qjwa", plistlib.dumps([], fmt=plistlib.FMT_XML))):
            entry = zipfile.ZipInfo(name, date_time=(2012, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)


if __name__ == "__main__":
    main()
