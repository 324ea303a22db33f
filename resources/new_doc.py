"""A new Python file.

Run it with the Run button; what it prints appears in the run output.
"""


def main() -> None:
    print("Hello from Corvel!")


if __name__ == "__main__":
    main()
