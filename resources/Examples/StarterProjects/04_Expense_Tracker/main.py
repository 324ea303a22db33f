"""Run me to add an expense and see the totals per category."""

from datetime import date
from decimal import Decimal, InvalidOperation
from pathlib import Path

from expenses import Expense, load, save, totals_by_category

DATA = Path(__file__).with_name("expenses.csv")


def main() -> None:
    expenses = load(DATA)
    category = input("Category (empty to skip): ").strip()
    if category:
        try:
            amount = Decimal(input("Amount: ").strip())
        except InvalidOperation:
            print("That is not an amount.")
            return
        note = input("Note: ").strip()
        expenses.append(Expense(date.today(), category, amount, note))
        save(DATA, expenses)
    for name, total in totals_by_category(expenses).items():
        print(f"{name:<15} {total:>10.2f}")


if __name__ == "__main__":
    main()
