"""Counts the most common words of a text."""

import re
from collections import Counter

TEXT = """
Beautiful is better than ugly. Explicit is better than implicit.
Simple is better than complex. Complex is better than complicated.
Flat is better than nested. Sparse is better than dense.
Readability counts.
"""


def word_frequency(text: str, top: int = 5) -> list[tuple[str, int]]:
    words = re.findall(r"[a-z']+", text.lower())
    return Counter(words).most_common(top)


if __name__ == "__main__":
    for word, count in word_frequency(TEXT):
        print(f"{word:>10}  {'#' * count} {count}")
