#!/usr/bin/python3
"""The numpy way of compensating, to compare with bench_comp_apply's LU cases.

Multiplies 2,000,000 events of 8 and of 20 measured values by the inverse of
a spillover matrix (X @ inv(S), values already in linear units, as numpy-based
tools do) and prints the best and the median of nine runs, wall and processor
time. For the one-core figure pin it and keep BLAS to one thread:

    OPENBLAS_NUM_THREADS=1 taskset -c 2 /usr/bin/python3 Bench/comp_numpy.py

Needs Debian's python3-numpy; not part of the product or its tests.
"""
import time

import numpy as np

EVENTS = 2000000

for n in (8, 20):
    rng = np.random.default_rng(3)
    spill = np.eye(n) + rng.uniform(0.0, 0.3 / n, (n, n)) * (1.0 - np.eye(n))
    events = rng.integers(0, 1024, (EVENTS, n)).astype(np.float64)
    wall, cpu = [], []
    for _ in range(9):
        w, c = time.perf_counter(), time.process_time()
        events @ np.linalg.inv(spill)
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - w)
    wall.sort()
    cpu.sort()
    print("X @ inv(S), %dx%d: wall best %.1f median %.1f ms, processor best %.1f median %.1f ms"
          % (n, n, wall[0] * 1e3, wall[4] * 1e3, cpu[0] * 1e3, cpu[4] * 1e3))
