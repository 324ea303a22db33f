"""Summary statistics and letter grades for scores out of 100."""

import statistics
from dataclasses import dataclass

BOUNDARIES = ((90, "A"), (80, "B"), (70, "C"), (60, "D"))


def letter(score: float) -> str:
    if not 0 <= score <= 100:
        raise ValueError(f"score must be between 0 and 100, not {score}")
    for boundary, grade in BOUNDARIES:
        if score >= boundary:
            return grade
    return "F"


@dataclass(frozen=True)
class Summary:
    count: int
    mean: float
    median: float
    highest: float
    lowest: float


def summarize(scores: list[float]) -> Summary:
    if not scores:
        raise ValueError("no scores to summarize")
    return Summary(len(scores), statistics.mean(scores), statistics.median(scores), max(scores), min(scores))
