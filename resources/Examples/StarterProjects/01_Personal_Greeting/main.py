"""Run me: type your name and get a greeting."""

from datetime import datetime

from greeting import greet


def main() -> None:
    name = input("What is your name? ")
    print(greet(name, datetime.now().hour))


if __name__ == "__main__":
    main()
