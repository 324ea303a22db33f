import pytest

from greeting import greet, part_of_day


@pytest.mark.parametrize("hour, expected", [(0, "morning"), (11, "morning"), (12, "afternoon"), (18, "evening")])
def test_part_of_day(hour, expected):
    assert part_of_day(hour) == expected


def test_greet_uses_title_case_and_a_default_name():
    assert greet("ada lovelace", 9) == "Good morning, Ada Lovelace!"
    assert greet("   ", 20) == "Good evening, Friend!"


def test_invalid_hour():
    with pytest.raises(ValueError):
        part_of_day(24)
