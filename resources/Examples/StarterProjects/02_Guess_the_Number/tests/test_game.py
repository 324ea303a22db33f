import pytest

from game import Game


def test_hints_lead_to_the_secret():
    game = Game(secret=42)
    assert game.guess(10) == "higher"
    assert game.guess(90) == "lower"
    assert game.guess(42) == "correct"
    assert game.attempts == 3


def test_random_secret_is_in_range():
    for _ in range(50):
        game = Game(low=1, high=5)
        assert 1 <= game.secret <= 5


def test_out_of_range_guess_is_refused():
    with pytest.raises(ValueError):
        Game(secret=3).guess(101)
