"""The fiducial transformation: a similarity fitted from ideal to measured marks, its text read
back strictly as data, and its rotation in the sense the machine turns parts."""
import math
import pathlib

import pytest


def rows(text):
    import ast
    return ast.literal_eval(text)


def turned(points, degrees, scale=1.0, shift=(0.0, 0.0)):
    a = math.radians(degrees)
    c, s = math.cos(a) * scale, math.sin(a) * scale
    return [(c * x - s * y + shift[0], s * x + c * y + shift[1]) for x, y in points]


def test_identity_reads_exactly(mods):
    pts = [(200.0, 100.0), (280.0, 160.0), (280.0, 100.0)]
    assert mods.base.affine_matrix(pts, pts) == "[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]"
    assert mods.base.affine_angle("[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]") == 0.0


@pytest.mark.parametrize("points, degrees, scale, shift", [
    ([(205.0, 105.0), (275.0, 155.0)], 0.5, 1.0, (0.3, -0.2)),
    ([(205.0, 105.0), (275.0, 155.0)], -30.0, 1.002, (-4.0, 7.5)),
    ([(205.0, 105.0), (275.0, 155.0), (275.0, 105.0)], 0.5, 1.0, (0.3, -0.2)),
    ([(0.0, 0.0), (10.0, 0.0), (10.0, 10.0)], 120.0, 0.98, (50.0, 60.0)),
])
def test_turn_scale_and_shift_recovered(mods, points, degrees, scale, shift):
    text = mods.base.affine_matrix(points, turned(points, degrees, scale, shift))
    (a, b, c), (d, e, f) = rows(text)
    for x, y in [(0.0, 0.0), (150.0, 60.0), (400.0, 300.0)]:
        (u, v), = turned([(x, y)], degrees, scale, shift)
        assert a * x + b * y + c == pytest.approx(u, abs=1e-9)
        assert d * x + e * y + f == pytest.approx(v, abs=1e-9)
    assert math.hypot(a, d) == pytest.approx(scale, rel=1e-12)
    assert mods.base.affine_angle(text) == pytest.approx(degrees, abs=1e-9)


def test_a_rigid_board_measured_with_noise_keeps_its_turn(mods):
    ideal = [(205.0, 105.0), (275.0, 155.0), (275.0, 105.0), (205.0, 155.0)]
    noise = [(0.004, -0.003), (-0.002, 0.005), (0.001, 0.001), (-0.003, -0.003)]
    measured = [(u + n[0], v + n[1]) for (u, v), n in zip(turned(ideal, 0.5, 1.0, (0.3, -0.2)), noise)]
    angle = mods.base.affine_angle(mods.base.affine_matrix(ideal, measured))
    assert angle == pytest.approx(0.5, abs=0.01)


def test_angle_turns_like_a_part_in_the_simulator(mods):
    # The simulator turns a positive angle from +X toward +Y: (1, 0) goes to (0, 1).
    text = mods.base.affine_matrix([(0, 0), (10, 0)], [(0, 0), (0, 10)])
    assert mods.base.affine_angle(text) == pytest.approx(90.0)
    assert mods.base.affine_angle(mods.base.affine_matrix([(0, 0), (10, 0)], [(0, 0), (0, -10)])) == pytest.approx(-90.0)


def test_points_come_as_tuples_lists_and_integers(mods):
    assert mods.base.affine_matrix(((0, 0), (1, 0)), [[0, 0], [1, 0]]) == "[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]"


@pytest.mark.parametrize("ideal, measured", [
    ([(1.0, 2.0)], [(1.0, 2.0)]),
    ([], []),
    ([(1.0, 2.0), (3.0, 4.0)], [(1.0, 2.0)]),
    ([(5.0, 5.0), (5.0, 5.0)], [(1.0, 2.0), (3.0, 4.0)]),
    ([(1.0, 2.0), (3.0,)], [(1.0, 2.0), (3.0, 4.0)]),
    ([(1.0, 2.0), "ab"], [(1.0, 2.0), (3.0, 4.0)]),
    ([(1.0, 2.0), (float("nan"), 4.0)], [(1.0, 2.0), (3.0, 4.0)]),
])
def test_unusable_points_raise(mods, ideal, measured):
    with pytest.raises((ValueError, TypeError)):
        mods.base.affine_matrix(ideal, measured)


@pytest.mark.parametrize("text", [
    "",
    "[[1.0, 0.0, 0.0]]",
    "[[1.0, 0.0], [0.0, 1.0]]",
    "[[1.0, 0.0, 0.0], [0.0, 1.0, 'x']]",
    "[[True, 0.0, 0.0], [0.0, 1.0, 0.0]]",
    "[[1.0, 0.0, 0.0], [0.0, 1.0, 0.0]",
    "[[1.0, 0.0, nan], [0.0, 1.0, 0.0]]",
    "[[1e999, 0.0, 0.0], [0.0, 1.0, 0.0]]",
    "[[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]]",
    "[" * 5000 + "]" * 5000,
    None,
    42,
])
def test_malformed_texts_raise(mods, text):
    with pytest.raises(ValueError):
        mods.base.affine_angle(text)


def test_a_text_holding_a_call_is_never_run(mods, tmp_path):
    marker = tmp_path / "ran"
    text = "__import__('pathlib').Path(%r).write_text('x')" % str(marker)
    with pytest.raises(ValueError):
        mods.base.affine_angle(text)
    call_inside = "[[1.0, 0.0, %s], [0.0, 1.0, 0.0]]" % text
    with pytest.raises(ValueError):
        mods.base.affine_angle(call_inside)
    assert not pathlib.Path(marker).exists()


BOARD = [(205.0, 105.0), (275.0, 155.0), (275.0, 105.0)]


def mirrored(points):
    return [(-x + 500.0, y) for x, y in points]


@pytest.mark.parametrize("ideal, measured, fault", [
    (BOARD[:2], turned(BOARD[:2], 0.5, 1.0, (0.3, -0.2)), ""),
    (BOARD, turned(BOARD, -2.0, 1.0, (1.0, 2.0)), ""),
    (BOARD[:2], turned(BOARD[:2], 0.5, 1.0049), ""),                 # within the tolerance
    (BOARD[:2], turned(BOARD[:2], 0.5, 0.9951), ""),
    (BOARD[:2], turned(BOARD[:2], 0.5, 1.006), "scale"),
    (BOARD[:2], turned(BOARD[:2], 0.0, 2.0), "scale"),                # marks measured at twice their spacing
    (BOARD, turned(BOARD, 0.0, 0.99), "scale"),
    (BOARD[:2], mirrored(BOARD[:2]), ""),                             # two marks cannot show a mirror ...
    ([(0.0, 0.0), (10.0, 0.0)], [(0.0, 0.0), (0.0, 5.0)], "scale"),    # ... unless it changes their spacing
    (BOARD, mirrored(BOARD), "mirrored"),
    (BOARD, BOARD[:2] + [(275.6, 105.0)], "off the fit"),        # one mark 0.6 mm off: 0.3 mm after the fit
    (BOARD, BOARD[:2] + [(275.2, 105.0)], ""),
])
def test_fault_of_a_transformation(mods, ideal, measured, fault):
    answer = mods.base.affine_fault(ideal, measured)
    assert (fault in answer and answer != "") if fault else answer == ""
