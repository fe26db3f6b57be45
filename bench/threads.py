"""How operations on small arrays scale over threads without the GIL.

    PYTHON_GIL=0 python3.13t bench/threads.py [--seconds 0.5] [--threads 1,2,4,8]

Each thread makes arrays of its own and runs one loop over them: add,
multiply by a number, dot, hash, index, compare.  The same loop written over
tuples of floats is the peer.  For each thread count the table gives the
loops per second of all threads together and the speedup over one thread;
sharing nothing, both should scale with the cores; with --shared, every
thread works on the same operands, whose reference counts every thread
writes, for tuples as for arrays.
The loops run a fixed number of times per thread, measured beforehand to take
about --seconds on one thread; the best of --repeat runs counts.
"""

import argparse
import sys
import threading
import time

import pebblenum as pn


def pebblenum_operands(seed):
    return pn.array([1.0 + seed, 2.0, 3.0]), pn.array([0.5, -1.0, 2.0 + seed])


def tuple_operands(seed):
    return (1.0 + seed, 2.0, 3.0), (0.5, -1.0, 2.0 + seed)


def pebblenum_loop(n, a, b):
    total = 0.0
    for _ in range(n):
        c = a + b
        d = c * 0.5
        total += d @ b + d[1]
        if hash(d) == hash(c) or d == c:
            total += 1.0
    return total


def tuple_loop(n, a, b):
    total = 0.0
    for _ in range(n):
        c = (a[0] + b[0], a[1] + b[1], a[2] + b[2])
        d = (c[0] * 0.5, c[1] * 0.5, c[2] * 0.5)
        total += d[0] * b[0] + d[1] * b[1] + d[2] * b[2] + d[1]
        if hash(d) == hash(c) or d == c:
            total += 1.0
    return total


def elapsed(loop, n, threads, shared=None):
    """Seconds for `threads` threads to run loop(n) each, started together,
    each on operands of its own, or all on the operands `shared`."""
    barrier = threading.Barrier(threads + 1)
    make = OPERANDS[loop]

    def body(seed):
        a, b = shared or make(float(seed))
        barrier.wait()
        loop(n, a, b)

    workers = [threading.Thread(target=body, args=(i,)) for i in range(threads)]
    for worker in workers:
        worker.start()
    barrier.wait()
    start = time.perf_counter()
    for worker in workers:
        worker.join()
    return time.perf_counter() - start


OPERANDS = {pebblenum_loop: pebblenum_operands, tuple_loop: tuple_operands}


def calibrated(loop, seconds):
    n = 1000
    while elapsed(loop, n, 1) < seconds / 4:
        n *= 2
    return max(1, int(n * seconds / elapsed(loop, n, 1)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=0.5)
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--repeat", type=int, default=3, help="best of this many runs per count")
    parser.add_argument("--shared", action="store_true", help="every thread on the same operands")
    options = parser.parse_args()
    counts = [int(c) for c in options.threads.split(",")]
    gil = getattr(sys, "_is_gil_enabled", lambda: True)()
    print(f"Python {sys.version.split()[0]}, GIL {'on' if gil else 'off'}, pebblenum {pn.__version__},"
          f" {'shared' if options.shared else 'per-thread'} operands")
    loops = {"pebblenum": pebblenum_loop, "tuples": tuple_loop}
    per_thread = {name: calibrated(loop, options.seconds) for name, loop in loops.items()}
    # The two loops take turns, so that a change in the machine's load falls
    # on both.
    best = {}
    for threads in counts:
        for _ in range(options.repeat):
            for name, loop in loops.items():
                shared = OPERANDS[loop](0.0) if options.shared else None
                seconds = elapsed(loop, per_thread[name], threads, shared)
                best[name, threads] = min(best.get((name, threads), seconds), seconds)
    rates = {(name, threads): threads * per_thread[name] / best[name, threads] for name, threads in best}
    print("| threads | pebblenum loops/s | speedup | tuples loops/s | speedup |")
    print("| --- | --- | --- | --- | --- |")
    for threads in counts:
        row = [f"{rates[name, threads]:,.0f} | {rates[name, threads] / rates[name, counts[0]]:.2f}x" for name in loops]
        print(f"| {threads} | " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
