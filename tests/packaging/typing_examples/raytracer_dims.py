"""The ray tracer's helpers with vectors annotated as 1-d: every result is exact."""

import math
from typing import Literal, assert_type

import pebblenum as pn

Vec = pn.ndarray_float[Literal[1]]


def vec(x: float, y: float, z: float) -> Vec:
    return pn.array((x, y, z))


def length_squared(v: Vec) -> float:
    return pn.dot(v, v)


def magnitude(v: Vec) -> float:
    return math.sqrt(pn.dot(v, v))


def normalized(v: Vec) -> Vec:
    return v * (1.0 / magnitude(v))


def reflect(d: Vec, n: Vec) -> Vec:
    return d - n * (2.0 * pn.dot(d, n))


def intersection_time(origin: Vec, direction: Vec, center: Vec, radius: float) -> float | None:
    """The first positive time at which the ray meets the sphere, if it does."""
    oc = origin - center
    b = pn.dot(oc, direction)
    c = pn.dot(oc, oc) - radius * radius
    discriminant = b * b - c
    if discriminant < 0:
        return None
    t = -b - math.sqrt(discriminant)
    return t if t > 0 else None


def point_at(origin: Vec, direction: Vec, t: float) -> Vec:
    return origin + t * direction


def to_rgb(color: Vec) -> tuple[int, int, int]:
    r, g, b = color
    assert_type(r, float)
    return round(255 * min(r, 1.0)), round(255 * min(g, 1.0)), round(255 * min(b, 1.0))


def shade(normal: Vec, light: Vec, base: Vec) -> Vec:
    lambert = max(0.0, pn.dot(normalized(normal), normalized(light)))
    return base * lambert + 0.05


def main() -> None:
    origin = vec(0.0, 0.0, 0.0)
    direction = normalized(vec(0.0, 0.0, 1.0))
    center = vec(0.0, 0.0, 5.0)
    t = intersection_time(origin, direction, center, 1.0)
    assert t is not None and abs(t - 4.0) < 1e-12
    hit = point_at(origin, direction, t)
    normal = normalized(hit - center)
    assert abs(magnitude(normal) - 1.0) < 1e-12
    assert_type(pn.dot(hit, normal), float)
    assert_type(hit * 2.0, Vec)
    assert abs(length_squared(hit) - 16.0) < 1e-12
    bounced = reflect(direction, normal)
    assert bounced == vec(0.0, 0.0, -1.0)
    assert to_rgb(shade(normal, vec(0.0, 0.0, -1.0), vec(1.0, 0.5, 0.0))) == (255, 140, 13)


if __name__ == "__main__":
    main()
