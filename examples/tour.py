"""A short tour of pebblenum: making arrays, looking at them, computing with
them and using them as keys."""
import array

import pebblenum as pn

try:
    import numpy as np
except ImportError:  # the tour does not need NumPy; it only shows it off
    np = None


def show(title, a):
    print(f"--- {title}")
    print(repr(a))
    print(a)
    # The shape is itself an array of ints.
    print(f"type {type(a).__name__}, dtype {a.dtype.__name__}, ndim {a.ndim}, size {a.size}, "
          f"shape {a.shape}, {a.__sizeof__()} bytes")
    print()


# From numbers, lists and tuples.  The element type follows the data.
show("a number", pn.array(5))
show("a list of ints", pn.array([1, 2, 3]))
show("an int and a float give floats", pn.array([1, 2.5]))
show("a complex element gives complexes", pn.array((1, 2j)))
show("nested tuples", pn.array(((1, 2), (3, 4))))
show("an empty list", pn.array([]))

# The element type can be asked for: int, float or complex.
show("floats read as int (truncated)", pn.array([2.9, -2.9], int))
show("ints read as complex", pn.array([1, 2], complex))

# matrix() promotes to two dimensions.
show("matrix of a vector", pn.matrix([1, 2, 3]))
show("matrix of a number", pn.matrix(7.5))

# Anything that exports its buffer: NumPy arrays, bytes, array.array, ...
if np is not None:
    show("a NumPy array", pn.array(np.arange(6.0).reshape(2, 3)))
    show("a transposed NumPy view", pn.array(np.arange(6).reshape(2, 3).T))
    show("a 0-d NumPy array", pn.array(np.array(1 + 1j)))
show("bytes", pn.array(b"pebble"))
show("an array.array", pn.array(array.array("d", [0.5, 1.5])))

# The factory functions.
show("zeros", pn.zeros((2, 2, 2), int))
show("ones", pn.ones(3))
show("identity", pn.identity(3))

# An existing array comes back as itself; asking for another type copies it.
a = pn.array([1, 2, 3])
print("array(a) is a:", pn.array(a) is a)
show("array(a, float)", pn.array(a, float))

# Bad input is refused with a clear message.
for bad in ([[1, 2], [3]], "abc", [[1, 2], 3], None):
    try:
        pn.array(bad)
    except (TypeError, ValueError) as e:
        print(f"array({bad!r}) -> {type(e).__name__}: {e}")

# Elementwise arithmetic broadcasts like NumPy's; a zero-dimensional result
# is a plain Python number.
v = pn.array([1.0, 2.0, 3.0])
m = pn.array([[1, 2, 3], [4, 5, 6]])
print()
print("v + m =", repr(v + m))
print("2 * v - 1 =", repr(2 * v - 1))
print("m // 4 =", repr(m // 4))
print("m % 4 =", repr(m % 4))
print("round(v / 3) =", repr(pn.round(v / 3)))
print("add(1, 2) =", pn.add(1, 2))

# dot: scalar product of vectors, matrix product of matrices.
rot = pn.array([[0, -1], [1, 0]])
print("dot(v, v) =", pn.dot(v, v))
print("dot(rot, [1, 0]) =", repr(pn.dot(rot, [1, 0])))
print("dot(m, m.transpose()) =", repr(pn.dot(m, m.transpose())))

# Arrays are immutable and hashable: they are dict keys and set members, and
# they stand in for the equal nested tuples.
colour = {pn.array([0, 0]): "black", pn.array([1, 0]): "red"}
print("colour[(1, 0)] =", colour[(1, 0)])
print("colour[pn.array([0, 0])] =", colour[pn.array([0, 0])])
sites = {pn.array([x, y]) for x in range(3) for y in range(3)}
hops = [pn.array(h) for h in ((1, 0), (-1, 0), (0, 1), (0, -1))]
print("neighbours of (1, 1) on the 3 x 3 lattice:",
      sorted(tuple(s + h) for s in [pn.array([1, 1])] for h in hops if s + h in sites))
print("hash(pn.array([1, 2])) == hash((1, 2)):", hash(pn.array([1, 2])) == hash((1, 2)))
