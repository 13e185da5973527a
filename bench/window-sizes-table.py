#!/usr/bin/env python3
"""The table of bench/window-sizes.sh from its JSON files: medians of the
repetitions, milliseconds of wall time, peak resident memory per grid."""
import json
import pathlib
import re
import sys

out = pathlib.Path(sys.argv[1])
rows = {}
for path in sorted(out.glob("cols-*.json"), key=lambda p: int(p.stem.split("-")[1])):
    try:
        cases = json.loads(path.read_text())["benchmarks"]
    except json.JSONDecodeError:
        print(f"{path.name}: not complete, left out", file=sys.stderr)
        continue
    for case in cases:
        if case.get("aggregate_name") != "median":
            continue
        args = dict(re.findall(r"(\w+):(-?\d+)", case["run_name"]))
        cols, ic, exp = int(args["cols"]), int(args["ic"]), int(args["dt_exp"])
        row = rows.setdefault(cols, {"rss": 0.0})
        row["rss"] = max(row["rss"], case["peak_rss_mb"])
        if exp == -3:
            row[("step", ic)] = (case["real_time"], case["bicgstab_iterations"])
        if exp == -6:
            row[("held", ic)] = (case["real_time"], case["direct_share"])
        row[("first", ic, exp)] = case["first_ms"]

print("| grid | default step FB / HB (ms, iterations) | held at Down x 3 FB / HB (ms) "
      "| first frame at Down x 2, 3, 4, 6, FB (ms) | the same, HB (ms) | peak resident (MB) |")
print("|---|---|---|---|---|---|")
for cols, row in rows.items():
    def step(ic):
        t, it = row.get(("step", ic), (float("nan"), float("nan")))
        return f"{t:.1f} ({it:.0f})"
    def held(ic):
        t, share = row.get(("held", ic), (float("nan"), float("nan")))
        return f"{t:.1f}" + ("" if share == 1 else f" (direct {share:.0%})")
    def first(ic):
        return ", ".join(f"{row.get(('first', ic, e), float('nan')):,.0f}" for e in (-5, -6, -7, -9))
    print(f"| {cols} | {step(0)} / {step(2)} | {held(0)} / {held(2)} | {first(0)} | {first(2)} | {row['rss']:.0f} |")
