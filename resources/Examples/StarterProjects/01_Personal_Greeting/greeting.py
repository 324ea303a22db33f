"""Greetings that depend on the time of day."""


def part_of_day(hour: int) -> str:
    if not 0 <= hour <= 23:
        raise ValueError(f"hour must be between 0 and 23, not {hour}")
    if hour < 12:
        return "morning"
    if hour < 18:
        return "afternoon"
    return "evening"


def greet(name: str, hour: int) -> str:
    name = name.strip() or "friend"
    return f"Good {part_of_day(hour)}, {name.title()}!"
