#!/usr/bin/python3
"""The plain Python loop over a plate, to compare with bench_plate.

For each well file of the folder, in name order: the events read as
fcs_numpy_reader.py reads them; those inside the "Cells" polygon on
FSC-A/SSC-A and, of those, inside the "Singlets" polygon on FSC-A/FSC-H
(matplotlib's Path.contains_points); the median of FITC-A of the singlets and
their frequency of Cells (numpy). The polygons are bench_plate's, whose
vertices are steps of the graph's 256; here a step s is the value
10^(5 s / 256) on every axis (five decades), which puts about as many events
in each gate as the program's scales do. The events are not compensated, as
such a loop does not: the counts and the median are near the program's but
not equal to them. The loop stands for the work, not for the results.

    QY_PLATE_KEEP=/tmp/plates build/bench_plate --benchmark_filter='BM_Plate/wells:1536/pool:0'
    Bench/plate_numpy.py /tmp/plates/Plate1536

Prints the seconds of the whole loop (best of --repeat runs, 3 by default)
and per well, and the last well's counts, median and frequency. For the
one-core figure pin it: taskset -c 2 Bench/plate_numpy.py FOLDER.
bench_plate's BM_PlatePython runs it on its own plates, on its own cores,
and gives the ratio to the program's steps.

Needs Debian's python3-numpy and python3-matplotlib; not part of the product
or its tests.
"""
import os
import sys
import time

import numpy as np
from matplotlib.path import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fcs_numpy_reader import read_fcs, read_text  # noqa: E402

CELLS = ("FSC-A", "SSC-A", [(20, 8), (240, 8), (240, 160), (120, 220), (20, 120)])
SINGLETS = ("FSC-A", "FSC-H", [(5, 2), (60, 30), (255, 215), (255, 255), (200, 255), (2, 25)])


def columns(path):
    """The parameter names of a file, by position."""
    with open(path, "rb") as f:
        raw = f.read()
    keywords, _, _ = read_text(raw)
    return [keywords.get("$P%dN" % (p + 1), "").strip() for p in range(int(keywords["$PAR"]))]


def polygon(gate, names):
    x, y, steps = gate
    vertices = [(10.0 ** (5.0 * sx / 256.0), 10.0 ** (5.0 * sy / 256.0)) for sx, sy in steps]
    return names.index(x), names.index(y), Path(vertices)


def well(path, cells, singlets, fitc):
    values = read_fcs(path)
    cx, cy, cpath = cells
    inside = cpath.contains_points(values[:, [cx, cy]])
    sx, sy, spath = singlets
    # Only the columns the singlets and the median need are gated.
    gated = values[:, [sx, sy, fitc]][inside]
    single = gated[spath.contains_points(gated[:, :2])]
    median = float(np.median(single[:, 2])) if len(single) else float("nan")
    frequency = 100.0 * len(single) / len(gated) if len(gated) else 0.0
    return len(gated), len(single), median, frequency


def run(paths):
    names = columns(paths[0])
    cells = polygon(CELLS, names)
    singlets = polygon(SINGLETS, names)
    fitc = names.index("FITC-A")
    last = None
    for path in paths:
        last = well(path, cells, singlets, fitc)
    return last


def main(argv):
    repeat = 3
    if len(argv) >= 2 and argv[0] == "--repeat":
        repeat, argv = int(argv[1]), argv[2:]
    if len(argv) != 1:
        print(__doc__)
        return 2
    folder = argv[0]
    paths = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.lower().endswith(".fcs"))
    if not paths:
        print("no .fcs files in %s" % folder)
        return 1
    best, last = None, None
    for _ in range(repeat):
        start = time.perf_counter()
        last = run(paths)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    print("plate_numpy: %d wells  %.3f s  %.3f ms/well  last well: cells %d singlets %d median FITC-A %.1f "
          "freq %.2f%%" % (len(paths), best, best * 1e3 / len(paths), last[0], last[1], last[2], last[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
