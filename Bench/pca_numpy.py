#!/usr/bin/python3
"""The numpy way of principal components, to compare with bench_pca's table cases.

The covariance of 1,000,000 events of 10 and of 20 correlated values
(np.cov over the columns) and its eigenvalues and eigenvectors (np.linalg.eigh,
sorted largest first), as numpy-based tools do; prints the best and the median
of nine runs, wall and processor time. For the one-core figure pin it and keep
BLAS to one thread:

    OPENBLAS_NUM_THREADS=1 taskset -c 2 /usr/bin/python3 Bench/pca_numpy.py

Needs Debian's python3-numpy (numpy's speed here is its BLAS's: say which one
was installed, reference libblas3 or libopenblas0); not part of the product
or its tests.
"""
import time

import numpy as np

EVENTS = 1000000

for d in (10, 20):
    rng = np.random.default_rng(20261215)
    factors = rng.normal(size=(EVENTS, 3))
    v = np.arange(d)
    table = (2000 + 300 * factors[:, v % 3] + 120 * factors[:, (v + 1) % 3] * (v % 5)
             + 40 * rng.normal(size=(EVENTS, d)))
    wall, cpu = [], []
    for _ in range(9):
        w, c = time.perf_counter(), time.process_time()
        values, vectors = np.linalg.eigh(np.cov(table, rowvar=False))
        order = np.argsort(values)[::-1]
        values, vectors = values[order], vectors[:, order]
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - w)
    wall.sort()
    cpu.sort()
    print("cov + eigh, %d x %d: wall best %.1f median %.1f ms, processor best %.1f median %.1f ms"
          % (EVENTS, d, wall[0] * 1e3, wall[4] * 1e3, cpu[0] * 1e3, cpu[4] * 1e3))
