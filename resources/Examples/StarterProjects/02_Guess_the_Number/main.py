"""Run me and guess the number."""

from game import Game


def main() -> None:
    game = Game()
    print(f"I am thinking of a number from {game.low} to {game.high}.")
    while True:
        text = input("Your guess: ")
        try:
            answer = game.guess(int(text))
        except ValueError as error:
            print(f"Please try again ({error}).")
            continue
        if answer == "correct":
            print(f"Yes! It was {game.secret}. You needed {game.attempts} guesses.")
            break
        print(f"Try {answer}.")


if __name__ == "__main__":
    main()
