#!/usr/bin/python3
"""Fails when a file under Sources/ includes a header of a folder its own folder may not reach.

The layers, lowest first: the platform interfaces; their real implementations and the closed-lid control over
them; the application's logic; its outside interfaces and settings window; the entry points, which alone wire the
real services in. A folder includes its own headers and those of the folders below it that the table lists, never
one above or beside it. The root helper and the watchdog stand apart: plain C++, linking nothing of the
application. Prints each offending include as file:line and exits 1.
"""

import re
import sys
from pathlib import Path

# Folder under Sources/ -> the other folders whose headers it may include.
ALLOWED = {
    "Platform": set(),
    "Platform/Linux": {"Platform"},
    "Platform/Qt": {"Platform"},
    "Standalone": {"Platform"},
    "Corvane": {"Platform", "Standalone"},
    "Control": {"Platform", "Standalone", "Corvane"},
    "Settings": {"Platform", "Standalone", "Corvane"},
    "App": {"Platform", "Platform/Linux", "Platform/Qt", "Standalone", "Corvane", "Control", "Settings"},
    "SleepFlag": set(),
    "Watchdog": {"Standalone"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".h", ".cpp"}


def folder_of(path: Path, sources: Path) -> str:
    return path.parent.relative_to(sources).as_posix()


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    sources = root / "Sources"
    files = [path for path in sorted(sources.rglob("*")) if path.suffix in SOURCE_SUFFIXES]
    unknown = sorted({folder_of(path, sources) for path in files} - ALLOWED.keys())
    if unknown:
        print("folders missing from the layer table in scripts/check-layers.py: " + ", ".join(unknown))
        return 1
    # Headers are included by name alone: each belongs to the folder that holds it. Generated ones are not ours.
    owner = {}
    for path in files:
        if path.suffix == ".h":
            owner.setdefault(path.name, set()).add(folder_of(path, sources))
    failures = []
    for path in files:
        folder = folder_of(path, sources)
        reachable = ALLOWED[folder] | {folder}
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = Path(match.group(1)).name
            holders = owner.get(name)
            if holders and not holders & reachable:
                failures.append(
                    f"{path.relative_to(root)}:{number}: {folder} includes {name} of {', '.join(sorted(holders))}"
                )
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
