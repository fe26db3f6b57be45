"""Threads that share pebblenum arrays and the lists they are read from.

    python tools/threads_stress.py [--seconds 20] [--workers 8]

Workers make arrays of every element type, hash, add, multiply and index
them, key a shared dict with them and hand them to each other through a
queue, each checking what it gets against the nested tuples the arrays were
made of.  Meanwhile resizers change lists that readers pass to pn.array (flat
lists, lists of rows, shapes, an operand of +): each change is one list
operation, so every array read must hold the list's contents as they were
between two changes (or the read fails with ValueError, where the rows'
lengths differ for a moment, or a length changes between the look at a
list of numbers other than plain ints and floats and its reading).  Prints what was done and exits with 1 at the
first wrong result; a crash is the interpreter's own exit status.

Meant for the free-threaded build with the GIL off (PYTHON_GIL=0), where the
threads run at once; under the GIL it checks the same results.
"""

import argparse
import queue
import random
import sys
import threading
import time

import pebblenum as pn

# Every flat list that a resizer changes is a prefix of one of these.
MASTERS = {
    int: tuple(range(-20, 40)),
    float: tuple(x * 0.5 for x in range(-20, 40)),
    complex: tuple(complex(x, -x) for x in range(-20, 40)),
}
ROW = 3
SHAPES = ([2, 3], [4], [1, 2, 2], [])


class Failure(Exception):
    pass


def expect(condition, *what):
    if not condition:
        raise Failure(" ".join(map(repr, what)))


def nested(array):
    """The elements of an array of one or more dimensions as nested tuples, read by indexing."""
    return tuple(nested(array[i]) if array.ndim > 1 else array[i] for i in range(len(array)))


# ---------------------------------------------------------------------------
# Workers: arrays made, used and handed over.

def worker(index, deadline, mailbox, keys, counts):
    rng = random.Random(index)
    done = 0
    while time.monotonic() < deadline:
        kind = (int, float, complex)[rng.randrange(3)]
        rows, cols = rng.randrange(1, 4), rng.randrange(1, 5)
        values = tuple(tuple(kind(rng.randrange(-50, 50)) for _ in range(cols)) for _ in range(rows))
        a = pn.array(values)
        expect(a.shape == (rows, cols), "shape", a.shape, values)
        expect(a == values and hash(a) == hash(values), "equality and hash", a, values)
        expect(nested(a) == values, "indexing", a, values)
        twice = tuple(tuple(x + x for x in row) for row in values)
        expect(a + a == twice and a * 2 == twice, "sums", a, values)
        expect(nested(a.T) == tuple(zip(*values)), "transpose", a, values)
        flat = pn.array(values[0])
        expect(hash(flat) == hash(values[0]) and flat[-1] == values[0][-1], "flat", flat, values[0])
        keys[flat] = values[0]
        expect(keys[values[0]] == values[0], "dict key", values[0])
        mailbox.put((a, values))
        try:
            theirs, their_values = mailbox.get_nowait()
        except queue.Empty:
            pass
        else:
            # Made by another thread (or this one), checked and released here.
            expect(theirs == their_values and hash(theirs) == hash(their_values), "handed over", their_values)
            expect(theirs - theirs == tuple(tuple(x - x for x in row) for row in their_values), "difference")
        done += 1
    counts[f"worker {index}"] = done


# ---------------------------------------------------------------------------
# Lists changed under readers.  Each resizer has lists of its own (a Lists),
# so that what it changes follows from what it saw; readers read everyone's.

class Lists:
    def __init__(self):
        self.flat = {kind: list(master[:10]) for kind, master in MASTERS.items()}
        self.rows = [[i] * ROW for i in range(4)]
        self.shape = [2, 3]
        self.operand = [1] * ROW


def resize_flat(lists, rng):
    kind = rng.choice(list(lists))
    target, master = lists[kind], MASTERS[kind]
    n = len(target)
    choice = rng.randrange(6)
    if choice == 0 and n < len(master):
        target.append(master[n])
    elif choice == 1 and n:
        target.pop()
    elif choice == 2:
        target[:] = master[:rng.randrange(len(master))]
    elif choice == 3:
        del target[rng.randrange(n + 1):]
    elif choice == 4:
        target.extend(master[n:rng.randrange(n, len(master) + 1)])
    else:
        target.clear()


def resize_rows(rows, rng):
    choice = rng.randrange(5)
    if choice == 0 and len(rows) < 12:
        k = rng.randrange(100)
        rows.append([k] * ROW)
    elif choice == 1 and rows:
        rows.pop(rng.randrange(len(rows)))
    elif choice == 2 and rows:
        k = rng.randrange(100)
        rows[rng.randrange(len(rows))][:] = [k] * ROW
    elif choice == 3 and rows:
        # A row one longer for a moment: readers may fail with ValueError then.
        row = rows[rng.randrange(len(rows))]
        row.append(row[0])
        del row[ROW:]
    else:
        k = rng.randrange(100)
        rows[:] = [[k + i] * ROW for i in range(rng.randrange(12))]


def resizer(index, deadline, mine, counts):
    rng = random.Random(1000 + index)
    done = 0
    while time.monotonic() < deadline:
        resize_flat(mine.flat, rng)
        resize_rows(mine.rows, rng)
        mine.shape[:] = rng.choice(SHAPES)
        mine.operand[:] = [rng.randrange(100)] * ROW
        done += 1
    counts[f"resizer {index}"] = done


def reader(index, deadline, everyone, counts):
    rng = random.Random(2000 + index)
    done = refused = 0
    base = pn.array([0] * ROW)
    while time.monotonic() < deadline:
        theirs = rng.choice(everyone)
        kind = rng.choice(list(MASTERS))
        try:
            got = tuple(pn.array(theirs.flat[kind]))
        except ValueError:
            # Lists of plain ints and floats are read in one pass, under the
            # list's lock; others are measured first and read after, and a
            # length changed in between is refused.
            expect(kind is complex, "a list of plain numbers refused")
            refused += 1
        else:
            expect(got == MASTERS[kind][:len(got)], "flat list read", kind, got)
        try:
            b = pn.array(theirs.rows)
        except ValueError:
            refused += 1  # a row was longer than the others for a moment
        else:
            # One row alone may be read while it is one longer.
            expect(b.shape == (0,) or b.ndim == 2 and b.shape[1] in (ROW, ROW + 1), "rows' shape", b.shape)
            for row in nested(b) if b.ndim == 2 else ():
                expect(len(set(row)) == 1, "a row mixed from two contents", row)
        z = pn.zeros(theirs.shape)
        expect(list(z.shape) in SHAPES, "shape read", z.shape)
        s = tuple(base + theirs.operand)
        expect(len(s) == ROW and len(set(s)) == 1, "operand read", s)
        done += 1
    counts[f"reader {index}"] = (done, refused)


def run(seconds, workers, resizers=2, readers=4):
    deadline = time.monotonic() + seconds
    mailbox = queue.Queue()
    keys = {}
    everyone = [Lists() for _ in range(resizers)]
    counts, failures = {}, []

    def guarded(function, *args):
        def body():
            try:
                function(*args)
            except Failure as failure:
                failures.append(f"{function.__name__} {args[0]}: {failure}")
            except BaseException as error:  # any other exception is a failure too
                failures.append(f"{function.__name__} {args[0]}: {type(error).__name__}: {error}")
        return threading.Thread(target=body)

    threads = [guarded(worker, i, deadline, mailbox, keys, counts) for i in range(workers)]
    threads += [guarded(resizer, i, deadline, everyone[i], counts) for i in range(resizers)]
    threads += [guarded(reader, i, deadline, everyone, counts) for i in range(readers)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return counts, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--workers", type=int, default=8)
    options = parser.parse_args()
    gil = getattr(sys, "_is_gil_enabled", lambda: True)()
    print(f"{sys.version.split()[0]}, GIL {'on' if gil else 'off'}, {options.workers} workers, {options.seconds:g} s")
    counts, failures = run(options.seconds, options.workers)
    for name, count in sorted(counts.items()):
        print(f"  {name}: {count}")
    for failure in failures:
        print("error:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
