#!/usr/bin/env python3
"""Writes the scene files whose reading bench/scene-memory.sh measures.

  bench/scene-memory-files.py SEED OUTPUT_DIRECTORY

SEED is tests/fuzz/scene-corpus/tiny-scene.json. The hostile files are the
seed with one field grown to just under the 256 MB limit (or to 120 MB); the
legitimate one is the largest grid, 2560 x 1440, with temperatures of nine
significant digits in every cell, as the program writes a plate after a run.
"""
import os
import random
import sys

LIMIT = 256 * 1024 * 1024
seed_path, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
with open(seed_path) as f:
    seed = f.read()


def write(name, text):
    with open(os.path.join(out, name), "w") as f:
        f.write(text)
    print(f"{name}: {len(text.encode())} bytes")


def grown(find, before, after, fill_bytes, fill="x"):
    """The seed with `find` replaced by before + fill * n + after, n such that
    the file holds `fill_bytes` bytes in all."""
    base = len(seed) - len(find) + len(before) + len(after)
    n = fill_bytes - base
    return seed.replace(find, before + fill * n + after, 1)


# One material name of 120 MB, then one just under the limit.
write("name-120mb.json", grown('"Copper"', '"', '"', 120 * 1000 * 1000))
write("name-255mb.json", grown('"Copper"', '"', '"', LIMIT - 1024))
# An unknown field holding 255 strings of 1 MB each: no single value is long.
chunk = '"' + "y" * (1024 * 1024 - 4) + '", '
many = '"unused": [' + chunk * 255 + '"end"], "thermometers": ['
write("strings-255mb.json", seed.replace('"thermometers": [', many, 1))
# The same strings where the reader keeps them: a per-cell array's columns.
write("columns-255mb.json", seed.replace('"temperature": [', '"temperature": [' + chunk * 255, 1))
# One number of 255 MB, and 255 MB of spaces between two values.
write("number-255mb.json", grown('"timeStep": 0.001', '"timeStep": 0.', '1', LIMIT - 1024, "0"))
write("spaces-255mb.json", grown('"rows": 3,', '"rows": 3,', '', LIMIT - 1024, " "))
# 990000 short strings, within the limit on values, each 270 bytes written:
# every value small, the whole near the size limit.
small = '"' + "z" * 267 + '",'
write("values-255mb.json", seed.replace('"thermometers": [', '"unused": [' + small * 990000 + '0], "thermometers": [', 1))

# The largest legitimate grid, every value different.
columns, rows = 2560, 1440
random.seed(1)


def column_text():
    return " ".join("%.9g" % random.uniform(100.0, 799.0) for _ in range(rows))


parts = seed.split('"cells": {')[0]
parts = parts.replace('"columns": 2', f'"columns": {columns}', 1).replace('"rows": 3', f'"rows": {rows}', 1)
parts = parts.replace('"column": 1, "row": 2', '"column": 2000, "row": 1000', 1)
temperature = ",\n   ".join('"' + column_text() + '"' for _ in range(columns))
previous = ",\n   ".join('"' + column_text() + '"' for _ in range(columns))
flags = ",\n   ".join(['"0*1440"'] * columns)
text = (parts + '"cells": {\n  "temperature": [\n   ' + temperature + '],\n  "previousTemperature": [\n   ' + previous +
        '],\n  "material": [\n   ' + flags + '],\n  "fixed": [\n   ' + flags + '],\n  "insulator": [\n   ' + flags +
        ']\n }\n}\n')
write("grid-2560x1440.json", text)
