"""The camera angle: the signed angle between two picture vectors, counter-clockwise on screen
positive (picture y runs down), refused for a vector without direction."""
import math

import pytest


@pytest.mark.parametrize("first, second, degrees", [
    ((100, 0), (100, 0), 0.0),
    ((100, 0), (50, 0), 0.0),
    # Picture y runs down: a shift toward -y is counter-clockwise on screen.
    ((100, 0), (0, -100), 90.0),
    ((100, 0), (0, 100), -90.0),
    ((100, 0), (-100, 0), 180.0),
    ((100, 0), (-100, -1e-12), 180.0),
    ((100, 0), (math.cos(math.radians(3)), math.sin(math.radians(3))), -3.0),
    ((100, 0), (math.cos(math.radians(-3)), math.sin(math.radians(-3))), 3.0),
    ((0, 10), (10, 0), 90.0),
    ((1, 1), (-1, 1), -90.0),
])
def test_angle_table(mods, first, second, degrees):
    assert mods.base.vector_angle(first, second) == pytest.approx(degrees, abs=1e-9)


def test_angle_is_in_half_open_range(mods):
    for step in range(-360, 361, 15):
        a = math.radians(step)
        angle = mods.base.vector_angle((1, 0), (math.cos(a), math.sin(a)))
        assert -180.0 < angle <= 180.0


@pytest.mark.parametrize("first, second", [
    ((100, 0), (0, 0)),
    ((0, 0), (1, 0)),
    ((0.0, -0.0), (0.0, 0.0)),
])
def test_zero_vector_refused(mods, first, second):
    with pytest.raises(ValueError):
        mods.base.vector_angle(first, second)


@pytest.mark.parametrize("bad", [(1,), "ab", (1, float("nan")), (float("inf"), 0)])
def test_no_point_refused(mods, bad):
    with pytest.raises(ValueError):
        mods.base.vector_angle((1, 0), bad)
