"""Rotating a cloud of points in space.

Rotation matrices are built from an axis and an angle (Rodrigues' formula)
and composed with dot.  A cloud of random 3-vectors is turned point by point,
the way a simulation turns its many small vectors, and all at once as one
matrix product; both give the same points.  The program checks what every
rotation must do: keep lengths and angles, turn the axis into itself, and
compose by adding angles.
"""

import math
import random

import pebblenum as pn


def rotation(axis, angle):
    """The matrix that turns vectors by angle (radians) about axis, right-handed."""
    axis = pn.array(axis, float)
    x, y, z = axis / math.sqrt(pn.dot(axis, axis))
    cross = pn.array([[0, -z, y], [z, 0, -x], [-y, x, 0]])  # cross @ v == axis x v
    return pn.identity(3) + math.sin(angle) * cross + (1 - math.cos(angle)) * pn.dot(cross, cross)


def largest_deviation(a, b):
    """The largest absolute difference between the elements of a and b."""
    difference = abs(pn.subtract(a, b))
    rows = difference if difference.ndim == 2 else [difference]
    return max(max(row) for row in rows)


def main():
    rng = random.Random(7)
    cloud = [pn.array([rng.uniform(-1, 1) for _ in range(3)]) for _ in range(1000)]

    axis = (1, 2, 2)
    turn = rotation(axis, math.radians(40))
    print("rotation by 40 degrees about", axis)
    print(pn.round(turn * 1e6) / 1e6)

    # A rotation matrix is orthogonal: its transpose is its inverse.
    assert largest_deviation(pn.dot(turn, turn.transpose()), pn.identity(3)) < 1e-15

    # Point by point, and as one (1000, 3) array whose rows are the points.
    turned = [pn.dot(turn, p) for p in cloud]
    turned_at_once = pn.dot(pn.array(cloud), turn.transpose())
    assert largest_deviation(pn.array(turned), turned_at_once) < 1e-15

    length_change = max(abs(pn.dot(p, p) - pn.dot(q, q)) for p, q in zip(cloud, turned))
    angle_change = max(abs(pn.dot(cloud[i], cloud[i + 1]) - pn.dot(turned[i], turned[i + 1])) for i in range(999))
    print(f"{len(cloud)} points turned; lengths squared change by at most {length_change:.1e},")
    print(f"scalar products of neighbours by at most {angle_change:.1e}")
    assert length_change < 1e-14 and angle_change < 1e-14

    # The axis stays where it is; nine turns of 40 degrees make a full one.
    axis_vector = pn.array(axis, float)
    assert largest_deviation(pn.dot(turn, axis_vector), axis_vector) < 1e-14
    full_turn = pn.identity(3)
    for _ in range(9):
        full_turn = pn.dot(turn, full_turn)
    print(f"nine turns of 40 degrees differ from the identity by {largest_deviation(full_turn, pn.identity(3)):.1e}")
    assert largest_deviation(full_turn, pn.identity(3)) < 1e-14

    # Turning about z by a quarter turn takes x to y and y to -x.
    quarter = rotation((0, 0, 1), math.pi / 2)
    for v, expected in (((1, 0, 0), (0, 1, 0)), ((0, 1, 0), (-1, 0, 0))):
        assert largest_deviation(pn.dot(quarter, v), expected) < 1e-15
    print("a quarter turn about z takes x to y and y to -x")


if __name__ == "__main__":
    main()
