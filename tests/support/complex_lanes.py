"""Complex operands for the loops that run in vector lanes: ordinary values,
the special values that send a lane to its exact fallback, and the lengths
around the vector blocks.
"""

import math


inf, nan = math.inf, math.nan

# Around the lengths of vector blocks and the length from which the loops
# leave the inline path, and longer.
LENGTHS = (1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 100, 1001)


SPECIALS = [complex(inf, inf), complex(inf, -inf), complex(inf, nan), complex(nan, inf), complex(-inf, 0.0),
            complex(0.0, inf), complex(nan, 0.0), complex(0.0, nan), complex(nan, nan), complex(-0.0, -0.0),
            complex(0.0, -0.0), complex(1e308, 1e308), complex(-1e308, 1e308), complex(1e-320, -1e-320),
            complex(1e200, 1e-200)]


def ordinary(rng):
    return complex(rng.uniform(-4, 4), rng.uniform(-4, 4))


def complexes(rng, n, special=0.2):
    return [rng.choice(SPECIALS) if rng.random() < special else ordinary(rng) for _ in range(n)]
