"""The rules of the guessing game, kept apart from input and output."""

import random
from dataclasses import dataclass, field


@dataclass
class Game:
    low: int = 1
    high: int = 100
    secret: int = field(default=0)
    attempts: int = 0

    def __post_init__(self) -> None:
        if self.secret == 0:
            self.secret = random.randint(self.low, self.high)

    def guess(self, number: int) -> str:
        """Returns "higher", "lower" or "correct"."""
        if not self.low <= number <= self.high:
            raise ValueError(f"guess a number from {self.low} to {self.high}")
        self.attempts += 1
        if number < self.secret:
            return "higher"
        if number > self.secret:
            return "lower"
        return "correct"
