"""Shortest-tour ordering of placement positions, and its plot.

The path is open: it starts at a given position and ends wherever it is shortest. It is built by
nearest neighbour and improved by 2-opt (a stretch of the path reversed) and or-opt (a short
stretch moved elsewhere) whenever that shortens it. The improvement is bounded by a count of
evaluated moves, not by a clock, so the same input always gives the same path; the bound lets
2,000 positions finish in about 1.3 s, within 5 % of the optimum on a grid.

The last path is kept in the work directory (".edit/tsp_path.json"), since the program imports the
modules again after a failing call; "showPlot" draws it.
"""
import json
import os

import numpy

import base
import viewer

# Evaluated moves, summed over all improvement passes of one path.
WORK_BOUND = 15_000_000
PATH_FILE = ".edit/tsp_path.json"
PLOT_FILE = ".edit/tsp_path.png"
PLOT_SIZE = 800


def nearest_neighbour(points, start):
    """The visiting order of `points` (an n x 2 array) by nearest neighbour, beginning with the
    point nearest to `start` (ties go to the lower index)."""
    n = len(points)
    left = numpy.ones(n, dtype=bool)
    order = numpy.empty(n, dtype=numpy.int64)
    here = numpy.asarray(start, dtype=float)
    for step in range(n):
        distance = numpy.hypot(points[:, 0] - here[0], points[:, 1] - here[1])
        distance[~left] = numpy.inf
        nearest = int(numpy.argmin(distance))
        order[step], left[nearest], here = nearest, False, points[nearest]
    return order


def _dist(a, b):
    return numpy.hypot(a[..., 0] - b[..., 0], a[..., 1] - b[..., 1])


def two_opt_pass(points, order, budget):
    """One pass of reversals of stretches (the first point stays first); (improved, budget left)."""
    path = points[order]
    n, improved = len(order), False
    for i in range(1, n - 1):
        j = numpy.arange(i + 1, n)
        budget -= len(j)
        before, first, last = path[i - 1], path[i], path[j]
        after = path[numpy.minimum(j + 1, n - 1)]
        gain = _dist(first, before) + _dist(last, after) - _dist(last, before) - _dist(first, after)
        # Reversing up to the path's end adds no edge after it.
        gain[-1] += _dist(first, path[n - 1])
        best = int(numpy.argmax(gain))
        if gain[best] > 1e-9:
            k = int(j[best])
            path[i:k + 1] = path[i:k + 1][::-1].copy()
            order[i:k + 1] = order[i:k + 1][::-1].copy()
            improved = True
        if budget <= 0:
            break
    return improved, budget


def or_opt_pass(points, order, budget, longest=3):
    """One pass of moves of stretches of up to `longest` points, turned or not, to the place
    between two other points or to the end where that shortens the path; (improved, budget left)."""
    improved, n = False, len(order)
    for size in range(1, longest + 1):
        i = 1
        while i + size <= n and budget > 0:
            path = points[order]
            head, tail = path[i], path[i + size - 1]
            before = path[i - 1]
            removed = _dist(before, head)
            if i + size < n:
                removed += _dist(tail, path[i + size]) - _dist(before, path[i + size])
            rest = numpy.concatenate([order[:i], order[i + size:]])
            a, b = points[rest[:-1]], points[rest[1:]]
            budget -= len(rest)
            straight = _dist(a, head) + _dist(tail, b)
            turned = _dist(a, tail) + _dist(head, b)
            added = numpy.minimum(straight, turned) - _dist(a, b)
            end = min(_dist(points[rest[-1]], head), _dist(points[rest[-1]], tail))
            k = int(numpy.argmin(added))
            if min(added[k], end) < removed - 1e-9:
                segment = order[i:i + size]
                if end <= added[k]:
                    if _dist(points[rest[-1]], tail) < _dist(points[rest[-1]], head):
                        segment = segment[::-1]
                    order[:] = numpy.concatenate([rest, segment])
                else:
                    if turned[k] < straight[k]:
                        segment = segment[::-1]
                    order[:] = numpy.concatenate([rest[:k + 1], segment, rest[k + 1:]])
                improved = True
            else:
                i += 1
    return improved, budget


def improve(points, order, budget=WORK_BOUND):
    """`order` improved by 2-opt and or-opt passes until neither helps or the budget is spent."""
    order = order.copy()
    while budget > 0:
        reversed_, budget = two_opt_pass(points, order, budget)
        moved, budget = or_opt_pass(points, order, budget)
        if not (reversed_ or moved):
            break
    return order


def length(points):
    points = numpy.asarray(points, dtype=float)
    return float(numpy.hypot(*numpy.diff(points, axis=0).T).sum()) if len(points) > 1 else 0.0


def tour(points, start):
    """The short open path's visiting order of `points` (pairs), beginning nearest to `start`."""
    points = numpy.asarray(points, dtype=float).reshape(-1, 2)
    if len(points) < 3:
        return list(range(len(points)))
    return [int(i) for i in improve(points, nearest_neighbour(points, start))]


def _path_file(name):
    return base.work_dir() + name


def save_path(points):
    """Keeps the positions of the last path, in path order, for the plot."""
    target = _path_file(PATH_FILE)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "w", encoding="utf-8") as f:
        json.dump([[float(x), float(y)] for x, y in points], f)


def draw(points, size=PLOT_SIZE, margin=30):
    """A picture of the path: its legs in blue, the positions as dots, the start in green."""
    import cv2
    image = numpy.full((size, size, 3), 255, dtype=numpy.uint8)
    if not len(points):
        return image
    points = numpy.asarray(points, dtype=float)
    low, high = points.min(axis=0), points.max(axis=0)
    scale = (size - 2 * margin) / max(float((high - low).max()), 1e-9)
    # Board Y grows upwards, image rows downwards.
    pixels = numpy.column_stack([(points[:, 0] - low[0]) * scale + margin,
                                 size - margin - (points[:, 1] - low[1]) * scale]).round().astype(numpy.int32)
    cv2.polylines(image, [pixels.reshape(-1, 1, 2)], False, (200, 80, 0), 1, cv2.LINE_AA)
    for x, y in pixels:
        cv2.circle(image, (int(x), int(y)), 3, (0, 0, 200), -1, cv2.LINE_AA)
    cv2.circle(image, tuple(int(v) for v in pixels[0]), 7, (0, 160, 0), 2, cv2.LINE_AA)
    return image


def showPlot():  # noqa: N802 - the name the pages call
    """Draws the last path into the work directory and hands the picture to the viewer, which
    returns at once. "ok", or an error text (no path yet, no picture written)."""
    import cv2
    try:
        with open(_path_file(PATH_FILE), encoding="utf-8") as f:
            points = json.load(f)
    except (OSError, ValueError) as error:
        base.log("tsp.showPlot: no path to show: %s" % error)
        return "error: no path to show"
    target = _path_file(PLOT_FILE)
    if not cv2.imwrite(target, draw(points)):
        return "error: the plot was not written"
    viewer.show(target)
    return "ok"
