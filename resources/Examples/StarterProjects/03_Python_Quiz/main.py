"""Run me and answer the questions with their numbers."""

from quiz import QUESTIONS, score


def main() -> None:
    answers = []
    for number, question in enumerate(QUESTIONS, start=1):
        print(f"\n{number}. {question.text}")
        for index, choice in enumerate(question.choices, start=1):
            print(f"   {index}) {choice}")
        text = input("Your answer: ").strip()
        answers.append(int(text) - 1 if text.isdigit() else -1)
    print(f"\nYou scored {score(answers)} of {len(QUESTIONS)}.")


if __name__ == "__main__":
    main()
