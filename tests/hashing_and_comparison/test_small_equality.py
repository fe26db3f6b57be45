"""Equality of small arrays, reached by its short ways: each answer must be
that of the elementwise definition.
"""

import itertools

import numpy as np

import pebblenum as pn


VECTORS = [[], [0.0], [-0.0], [float("nan")], [1.0, 2.0, 3.0], [1.0, 2.0, float("nan")], [1, 2, 3], [1, 2, 4],
           [2**63 - 1], [1j, 2], [complex(1, float("nan"))], [0j, -0j]]


def test_vector_equality():
    for x, y in itertools.product(VECTORS, repeat=2):
        a, b = pn.array(x), pn.array(y)
        if a.dtype is not b.dtype:
            continue
        expected = len(x) == len(y) and all(p == q for p, q in zip(x, y))
        assert (a == b) is expected and (a != b) is (not expected), (x, y)
        assert (a == b) is (a == list(y)) and (a != b) is (a != list(y)), (x, y)


MATRICES = [np.zeros((2, 3)), np.zeros((3, 2)), np.zeros((0, 3)), np.zeros((3, 0)), np.zeros((1, 1)),
            np.array([[1.0, float("nan")], [2.0, 3.0]]), np.array([[1.0, -0.0], [2.0, 3.0]]),
            np.array([[1.0, 0.0], [2.0, 3.0]]), np.array([[[1.0], [2.0]], [[0.0], [3.0]]]), np.array(0.0),
            np.array(float("nan")), np.array([1.0, 0.0, 2.0, 3.0])]


def test_equality_of_every_shape():
    for x, y in itertools.product(MATRICES, repeat=2):
        for kind in (int, float, complex):
            if kind is int and (np.isnan(x).any() or np.isnan(y).any()):
                continue
            a, b = pn.array(x.astype(kind)), pn.array(y.astype(kind))
            expected = x.shape == y.shape and bool((x == y).all())
            assert (a == b) is expected and (a != b) is (not expected), (x, y)
