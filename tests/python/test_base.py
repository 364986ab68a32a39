"""The shared helpers: numbers written and read as the program writes and reads them, log lines that
never fail."""
import itertools
import math
import re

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


# A stored number is read as the program reads one (the program's engine test compares the two over
# the same texts): plain decimals only, "nan", "inf", "1_0" and other scripts' digits none; a blank is
# none, or what the caller reads it as (a rotation, 0).
@pytest.mark.parametrize("value, number, blank_zero", [
    (12, 12.0, 12.0), (-2.5, -2.5, -2.5), ("12.5", 12.5, 12.5), (" 7 ", 7.0, 7.0), ("1e1", 10.0, 10.0),
    (".5", 0.5, 0.5), ("-3.", -3.0, -3.0), ("+4", 4.0, 4.0),
    ("", None, 0.0), ("  ", None, 0.0), (None, None, 0.0),
    ("abc", None, None), ("nan", None, None), ("inf", None, None), ("-inf", None, None), (float("nan"), None, None),
    (float("inf"), None, None), ("1e999", None, None), ("1_0", None, None), ("١٢", None, None), ("0x10", None, None),
    ("1,5", None, None), (b"1", None, None),
])
def test_stored_numbers_are_read_one_way(mods, value, number, blank_zero):
    assert mods.base.stored_number(value) == number
    assert mods.base.stored_number(value, 0.0) == blank_zero
    assert mods.base.to_float(value, -1.0) == (-1.0 if number is None else number)
    assert mods.base.to_int(value, -1) == (-1 if number is None else int(number))


# The rule of a stored text, as a pattern: a number exactly when, blanks stripped, it is plain
# decimal and finite. Every short text of the characters that tell the rule's edges apart is read
# by that rule, however the reading is done.
PLAIN_DECIMAL = re.compile(r"[-+]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][-+]?[0-9]+)?")


def test_every_short_text_is_read_by_the_plain_decimal_rule(mods):
    wrong = []
    for length in range(5):
        for chars in itertools.product("09.eE+-_naif x\u0661\u00a0", repeat=length):
            text = "".join(chars)
            plain = text.strip()
            expected = float(plain) if PLAIN_DECIMAL.fullmatch(plain) else None
            if expected is not None and not math.isfinite(expected):
                expected = None
            if mods.base.stored_number(text) != expected or mods.base.stored_number(text, 0.0) != (
                    0.0 if not plain else expected):
                wrong.append(text)
    assert wrong == []


# A name from an outside file in an answer or a log line: at most 40 characters, "…" where it was cut,
# control characters, line separators and the controls of the text's direction escaped as the program
# shows designators (letters of a right-to-left script shown as they are), an escape never cut in two.
@pytest.mark.parametrize("name, shown", [
    ("R1", "R1"),
    ("x" * 40, "x" * 40),
    ("x" * 41, "x" * 39 + "…"),
    ("R" * 1000000, "R" * 39 + "…"),
    ("R\n1\r\t", "R\\n1\\r\\t"),
    ("\x1b[2J\x00\x7f\x85", "\\u001b[2J\\u0000\\u007f\\u0085"),
    ("C1\u2028C2\u2029", "C1\\u2028C2\\u2029"),
    ("R\u202e1C\u202a\u202b\u202c\u202d", "R\\u202e1C\\u202a\\u202b\\u202c\\u202d"),
    ("\u2066a\u2067b\u2068c\u2069", "\\u2066a\\u2067b\\u2068c\\u2069"),
    ("\u200eR1\u200f\u061c", "\\u200eR1\\u200f\\u061c"),
    ("شريحة R1", "شريحة R1"),
    ("x" * 37 + "\x1b" + "y", "x" * 37 + "…"),
    ("电阻 R1 ✓", "电阻 R1 ✓"),
    (12, "12"),
], ids=["short", "40 characters", "41 characters", "a million characters", "line breaks and a tab",
        "other control characters", "line and paragraph separators", "right-to-left override and embeddings",
        "isolates", "marks", "right-to-left letters", "an escape at the cut", "other scripts", "a number"])
def test_a_name_from_a_file_is_shown_cut_and_escaped(mods, name, shown):
    assert mods.base.shown_name(name) == shown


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
