"""Run me to see the class summary and everyone's letter grade."""

from grades import letter, summarize

SCORES = {"Ada": 95, "Brian": 72, "Chen": 88, "Dara": 59, "Eli": 81}


def main() -> None:
    summary = summarize(list(SCORES.values()))
    print(f"{summary.count} students, mean {summary.mean:.1f}, median {summary.median}, "
          f"range {summary.lowest}-{summary.highest}")
    for name, score in sorted(SCORES.items(), key=lambda item: -item[1]):
        print(f"{name:<8} {score:>3}  {letter(score)}")


if __name__ == "__main__":
    main()
