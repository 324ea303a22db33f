from datetime import date
from decimal import Decimal

from expenses import Expense, load, save, totals_by_category


def test_save_and_load_round_trip(tmp_path):
    path = tmp_path / "expenses.csv"
    items = [Expense(date(2025, 3, 1), "food", Decimal("12.50"), "lunch, with a comma")]
    save(path, items)
    assert load(path) == items


def test_missing_file_is_empty(tmp_path):
    assert load(tmp_path / "none.csv") == []


def test_totals_by_category_are_exact():
    items = [Expense(date.today(), "food", Decimal("0.10")), Expense(date.today(), "food", Decimal("0.20")),
             Expense(date.today(), "bus", Decimal("2"))]
    assert totals_by_category(items) == {"bus": Decimal("2"), "food": Decimal("0.30")}
