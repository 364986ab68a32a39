"""A board point carried onto the measured board by the fiducial matrix text: the numbers of the
text only ever read as data, and any text that is no matrix refused loudly."""
import math

import pytest


def test_identity_keeps_the_point(mods):
    assert mods.base.affine_points((12.5, -3.25), "[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]") == [12.5, -3.25]


@pytest.mark.parametrize("degrees, shift, point", [
    (90.0, (0.0, 0.0), (10.0, 0.0)),
    (2.5, (1.2, -0.8), (150.0, 60.0)),
    (-30.0, (-4.0, 7.5), (0.0, 0.0)),
    (180.0, (100.0, 50.0), (-20.0, 35.0)),
])
def test_rotation_with_translation(mods, degrees, shift, point):
    r = math.radians(degrees)
    a, d = math.cos(r), math.sin(r)
    text = str([[a, -d, shift[0]], [d, a, shift[1]]])
    x, y = point
    u, v = mods.base.affine_points(list(point), text)
    assert u == pytest.approx(a * x - d * y + shift[0], abs=1e-12)
    assert v == pytest.approx(d * x + a * y + shift[1], abs=1e-12)


def test_matrix_from_the_fit_round_trips(mods):
    ideal = [(205.0, 105.0), (275.0, 155.0)]
    r = math.radians(3.0)
    measured = [(math.cos(r) * x - math.sin(r) * y + 0.4, math.sin(r) * x + math.cos(r) * y - 0.3) for x, y in ideal]
    text = mods.base.affine_matrix(ideal, measured)
    for p, q in zip(ideal, measured):
        assert mods.base.affine_points(p, text) == pytest.approx(list(q), abs=1e-9)


@pytest.mark.parametrize("text", [
    "[[1.0, -0.0, 0.0], [-0.0, 1.0, -0.0]]",
    "[[1, -0, 0], [0, 1, 0]]",
    "((1.0, -0.0, 0.0), (0.0, 1.0, 0.0))",
    "  [[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]\n",
])
def test_signed_zero_and_integer_forms(mods, text):
    u, v = mods.base.affine_points((7.0, 0.0), text)
    assert (u, v) == (7.0, 0.0)
    assert math.copysign(1.0, v) == 1.0
    assert all(isinstance(n, float) for n in (u, v))


@pytest.mark.parametrize("text", [
    None, "", "None", "[[1, 0], [0, 1]]", "[[1, 0, 0]]", "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]",
    "[[1, 0, 'x'], [0, 1, 0]]", "[[1, 0, True], [0, 1, 0]]", "[[1, 0, nan], [0, 1, 0]]",
    "[[1, 0, 1e400], [0, 1, 0]]", "[[1, 0, 0], [0, 1, 0]", "{1: 2}",
])
def test_malformed_and_null_texts_raise(mods, text):
    with pytest.raises(ValueError):
        mods.base.affine_points((1.0, 2.0), text)


@pytest.mark.parametrize("point", [(1.0,), (1.0, 2.0, 3.0), "12", (float("nan"), 0.0), None])
def test_malformed_points_raise(mods, point):
    with pytest.raises((ValueError, TypeError)):
        mods.base.affine_points(point, "[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]")


def test_text_holding_a_call_is_never_run(mods, tmp_path):
    marker = tmp_path / "ran"
    text = "[[__import__('pathlib').Path(%r).touch() or 1, 0, 0], [0, 1, 0]]" % str(marker)
    with pytest.raises(ValueError):
        mods.base.affine_points((1.0, 2.0), text)
    assert not marker.exists()
