"""Points of the cubic lattice grouped by the 48 symmetries of the cube."""

import itertools
import math
from typing import Literal

import pebblenum as pn

Point = pn.ndarray_int
# Matrices are said to be 2-d, which makes the product of one with a point an
# array, whatever the point's dimensions.
Matrix = pn.ndarray_int[Literal[2]]


def symmetries() -> list[Matrix]:
    """The signed permutation matrices of size 3."""
    result: list[Matrix] = []
    for perm in itertools.permutations(range(3)):
        for signs in itertools.product((1, -1), repeat=3):
            rows = [[signs[i] if j == perm[i] else 0 for j in range(3)] for i in range(3)]
            result.append(pn.array(rows))
    return result


SYMMETRIES = symmetries()


def canonical(v: Point) -> Point:
    """The largest image of v under the symmetries: one point per orbit."""
    return max(pn.dot(g, v) for g in SYMMETRIES)


def shell(radius_squared: int) -> dict[Point, list[Point]]:
    """The lattice points at a given squared distance, keyed by their orbit."""
    n = math.isqrt(radius_squared)
    orbits: dict[Point, list[Point]] = {}
    for p in itertools.product(range(-n, n + 1), repeat=3):
        point = pn.array(p)
        if pn.dot(point, point) == radius_squared:
            orbits.setdefault(canonical(point), []).append(point)
    return orbits


def direction(a: Point) -> tuple[float, float, float]:
    s = math.sqrt(pn.dot(a, a))
    x, y, z = a / s
    return x, y, z


def main() -> None:
    assert len(SYMMETRIES) == 48
    assert all(pn.dot(g, pn.transpose(g)) == pn.identity(3, int) for g in SYMMETRIES)
    orbits = shell(9)
    assert sorted(tuple(int(c) for c in key) for key in orbits) == [(2, 2, 1), (3, 0, 0)]
    assert sum(len(points) for points in orbits.values()) == 30
    x, y, z = direction(pn.array([0, 3, 4]))
    assert (x, y, z) == (0.0, 0.6, 0.8)


if __name__ == "__main__":
    main()
