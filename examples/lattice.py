"""Clusters of occupied sites on a square lattice (site percolation).

Each site of a 64 x 64 lattice is occupied with probability 0.6, just above
the percolation threshold of about 0.593.  The program finds the clusters of
neighbouring occupied sites by a flood fill, and tells whether one of them
spans the lattice from its left edge to its right edge.

Sites are small integer arrays.  They are members of a set and keys of a
dict, and they are found by adding the four neighbour steps to a site.  Since
an array hashes and compares like the tuple of its elements, a plain tuple
finds the same entries.
"""

import random
from collections import Counter

import pebblenum as pn

SIZE = 64
OCCUPATION = 0.6
STEPS = pn.array([[1, 0], [-1, 0], [0, 1], [0, -1]])


def occupied_sites(rng):
    return {pn.array([x, y]) for x in range(SIZE) for y in range(SIZE) if rng.random() < OCCUPATION}


def neighbours(site, sites):
    """The occupied sites next to site."""
    return [n for n in (site + step for step in STEPS) if n in sites]


def label_clusters(sites):
    """Maps every site to the number of its cluster; also gives the cluster sizes."""
    label = {}
    sizes = []
    for start in sorted(sites):
        if start in label:
            continue
        cluster = len(sizes)
        label[start] = cluster
        todo = [start]
        size = 0
        while todo:
            site = todo.pop()
            size += 1
            for n in neighbours(site, sites):
                if n not in label:
                    label[n] = cluster
                    todo.append(n)
        sizes.append(size)
    return label, sizes


def spanning_clusters(label):
    """The clusters that touch both the left and the right edge."""
    left = {label[(0, y)] for y in range(SIZE) if (0, y) in label}
    right = {label[(SIZE - 1, y)] for y in range(SIZE) if (SIZE - 1, y) in label}
    return left & right


def main():
    sites = occupied_sites(random.Random(4))
    label, sizes = label_clusters(sites)

    assert sum(sizes) == len(sites) == len(label)
    # Arrays and tuples are interchangeable as keys.
    some_site = min(sites)
    assert tuple(some_site) in sites and label[tuple(some_site)] == label[some_site]

    coordination = Counter(len(neighbours(site, sites)) for site in sites)
    largest = max(sizes)
    spanning = spanning_clusters(label)

    print(f"lattice {SIZE} x {SIZE}, occupation {OCCUPATION}: {len(sites)} occupied sites")
    print("occupied neighbours per site:", ", ".join(f"{k}: {coordination[k]}" for k in range(5)))
    print(f"{len(sizes)} clusters, the largest has {largest} sites ({largest / len(sites):.0%} of all)")
    for cluster in sorted(spanning):
        print(f"cluster {cluster} spans the lattice from left to right: {sizes[cluster]} sites")
    if not spanning:
        print("no cluster spans the lattice")


if __name__ == "__main__":
    main()
