"""Prints a greeting and today's date."""

from datetime import date


def greeting(name: str) -> str:
    return f"Hello, {name}! Today is {date.today():%A, %d %B %Y}."


if __name__ == "__main__":
    print(greeting("world"))
