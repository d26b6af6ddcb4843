#!/usr/bin/env python3
"""Each verdict of several benchmark passes side by side: its least, median and greatest figure
and in how many passes it held.

    tools/bench-spread.py <pass folder> <pass folder> ...

A pass folder is what tools/bench-all.sh writes (one bench_<name>.txt per benchmark). A verdict is
a line "<label>: <figure><unit> (aim: <aim>; holds|MISSED) ..."; verdicts are matched across
passes by benchmark and label, so a label must not carry a figure of its run. Prints a Markdown
table, the verdicts missed in any pass first; exits 1 if any verdict missed in any pass, or is
missing from a pass that ran its benchmark.
"""
import pathlib
import re
import statistics
import sys

VERDICT = re.compile(r"^(?P<label>.*): (?P<value>-?[0-9.]+)(?P<unit>[^(]*?)\s*"
                     r"\(aim: (?P<aim>[^;]*); (?P<verdict>holds|MISSED)\)")
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def verdicts(path):
    """The verdict lines of one benchmark's output, in order: (label, value, unit, aim, held)."""
    found = []
    for line in path.read_text(errors="replace").splitlines():
        match = VERDICT.match(COLOUR.sub("", line))
        if match:
            found.append((match["label"], float(match["value"]), match["unit"].strip(),
                          match["aim"], match["verdict"] == "holds"))
    return found


def main(folders):
    if not folders:
        print(__doc__, file=sys.stderr)
        return 2
    passes = [pathlib.Path(f) for f in folders]
    for folder in passes:
        if not folder.is_dir():
            print(f"{folder}: not a folder", file=sys.stderr)
            return 2
    # (benchmark, label) -> list of (value, held) per pass that printed it, in first-seen order.
    table = {}
    ran = {}  # benchmark -> passes that have its output
    for folder in passes:
        for out in sorted(folder.glob("bench_*.txt")):
            bench = out.stem
            ran[bench] = ran.get(bench, 0) + 1
            for label, value, unit, aim, held in verdicts(out):
                entry = table.setdefault((bench, label), {"unit": unit, "aim": aim, "runs": []})
                entry["runs"].append((value, held))
    rows = []
    for (bench, label), entry in table.items():
        values = [v for v, _ in entry["runs"]]
        held = sum(1 for _, h in entry["runs"] if h)
        missing = ran[bench] - len(values)
        rows.append((held == len(values) and missing == 0, bench, label, entry, values, held,
                     missing))
    rows.sort(key=lambda row: row[0])  # stable: the missed first, otherwise in output order
    print("| Benchmark | Verdict | Aim | Min | Median | Max | Held |")
    print("|---|---|---|---|---|---|---|")
    for _, bench, label, entry, values, held, missing in rows:
        unit = f" {entry['unit']}" if entry["unit"] else ""
        held_text = f"{held} of {len(values)}" + (f", absent from {missing}" if missing else "")
        print(f"| {bench.removeprefix('bench_')} | {label} | {entry['aim']} | "
              f"{min(values):g}{unit} | {statistics.median(values):g}{unit} | "
              f"{max(values):g}{unit} | {held_text} |")
    return 0 if all(row[0] for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
