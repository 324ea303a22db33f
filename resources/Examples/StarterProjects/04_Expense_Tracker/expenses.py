"""Expenses kept in a CSV file: date, category, amount, note."""

import csv
from collections import defaultdict
from dataclasses import dataclass
from datetime import date
from decimal import Decimal
from pathlib import Path

FIELDS = ("date", "category", "amount", "note")


@dataclass(frozen=True)
class Expense:
    day: date
    category: str
    amount: Decimal
    note: str = ""


def load(path: Path) -> list[Expense]:
    if not path.exists():
        return []
    with path.open(newline="", encoding="utf-8") as file:
        return [
            Expense(date.fromisoformat(row["date"]), row["category"], Decimal(row["amount"]), row["note"])
            for row in csv.DictReader(file)
        ]


def save(path: Path, expenses: list[Expense]) -> None:
    with path.open("w", newline="", encoding="utf-8") as file:
        writer = csv.DictWriter(file, fieldnames=FIELDS)
        writer.writeheader()
        for expense in expenses:
            writer.writerow({"date": expense.day.isoformat(), "category": expense.category,
                             "amount": str(expense.amount), "note": expense.note})


def totals_by_category(expenses: list[Expense]) -> dict[str, Decimal]:
    totals: dict[str, Decimal] = defaultdict(Decimal)
    for expense in expenses:
        totals[expense.category] += expense.amount
    return dict(sorted(totals.items()))
