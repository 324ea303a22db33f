"""The first Fibonacci numbers, computed with a generator."""

from itertools import islice
from typing import Iterator


def fibonacci() -> Iterator[int]:
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b


if __name__ == "__main__":
    numbers = list(islice(fibonacci(), 20))
    print("The first 20 Fibonacci numbers:")
    print(", ".join(str(n) for n in numbers))
