"""The shared helpers: numbers written as the program writes them, log lines that never fail."""
import pytest


# The same rows as the program's own number test, so both sides write a value alike.
@pytest.mark.parametrize("value, text", [
    (0.123456789, "0.123457"),
    (312.3456, "312.346"),
    (1234567.0, "1234567"),
    (-0.0, "0"),
    (0.0, "0"),
    (0.0125, "0.0125"),
    (100.0, "100"),
    (0.0123456789, "0.0123457"),
    (123456.7, "123457"),
    (-12.5, "-12.5"),
    (-1234567.0, "-1234567"),
    (1234567.89, "1234567.89"),
    (999999.7, "999999.7"),
    (0.00001234, "0.00001234"),
    (1e20, "100000000000000000000"),
    (12, "12"),
    (12345678901, "12345678901"),
    (True, "1"),
    (False, "0"),
    (float("inf"), "inf"),
])
def test_number_has_six_digits_keeps_whole_units_and_never_an_exponent(mods, value, text):
    assert mods.base.number(value) == text


def test_log_reaches_the_log_file_and_never_raises(mods, workdir, monkeypatch):
    mods.base.log("probe line")
    assert "probe line" in "".join(p.read_text() for p in (workdir / "log").glob("*.log"))

    def broken(msg):
        raise OSError("disk gone")
    monkeypatch.setattr(mods.thread, "message", broken)
    mods.base.log("lost line")  # no exception


# A folder behind a link is followed wherever the link is pointed, also after it was resolved once.
def test_a_folder_behind_a_link_is_followed_after_the_link_moves(mods, tmp_path):
    first, second, link = tmp_path / "first", tmp_path / "second", tmp_path / "linked"
    first.mkdir(), second.mkdir()
    link.symlink_to(first)
    assert mods.base.under(str(link), "job.pcb") == str(first / "job.pcb")
    link.unlink()
    link.symlink_to(second)
    assert mods.base.under(str(link), "job.pcb") == str(second / "job.pcb")
    (second / "job.pcb").symlink_to(first / "job.pcb")
    with pytest.raises(ValueError, match="leaves its folder"):
        mods.base.under(str(link), "job.pcb")
