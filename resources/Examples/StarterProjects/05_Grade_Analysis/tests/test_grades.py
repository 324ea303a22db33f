import pytest

from grades import letter, summarize


@pytest.mark.parametrize("score, grade", [(100, "A"), (90, "A"), (89.9, "B"), (60, "D"), (0, "F")])
def test_letter(score, grade):
    assert letter(score) == grade


def test_summary():
    summary = summarize([50, 70, 90])
    assert (summary.count, summary.mean, summary.median, summary.lowest, summary.highest) == (3, 70, 70, 50, 90)


def test_empty_and_out_of_range():
    with pytest.raises(ValueError):
        summarize([])
    with pytest.raises(ValueError):
        letter(101)
