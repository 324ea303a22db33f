"""Questions, answers and scoring."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Question:
    text: str
    choices: tuple[str, ...]
    answer: int  # index into choices

    def is_correct(self, choice: int) -> bool:
        return choice == self.answer


QUESTIONS = (
    Question("Which keyword defines a function?", ("func", "def", "lambda", "fn"), 1),
    Question("What does len([1, 2, 3]) return?", ("2", "3", "[3]", "an error"), 1),
    Question("Which type is immutable?", ("list", "dict", "tuple", "set"), 2),
    Question("What is 7 // 2?", ("3.5", "3", "4", "1"), 1),
)


def score(answers: list[int], questions=QUESTIONS) -> int:
    return sum(1 for question, choice in zip(questions, answers) if question.is_correct(choice))
