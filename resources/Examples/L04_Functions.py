# Lesson 4: Functions
#
# A function gives a name to a piece of work. def defines it; calling it
# runs the body with the arguments you pass.


def greet(name):
    """Returns a greeting for `name`."""
    return f"Hello, {name}!"


print(greet("Grace"))


# Parameters can have default values, and callers can name the arguments.
def power(base, exponent=2):
    return base ** exponent


print(power(5), power(2, 10), power(exponent=3, base=4))


# A function without return gives None.
def shout(text):
    print(text.upper())


result = shout("quiet please")
print("shout returned", result)


# Functions can return several values as a tuple.
def min_max(numbers):
    return min(numbers), max(numbers)


low, high = min_max([4, 8, 15, 16, 23, 42])
print("lowest", low, "highest", high)


# Names made inside a function stay inside it (local scope).
def double_all(values):
    doubled = [v * 2 for v in values]
    return doubled


print(double_all([1, 2, 3]))

# Functions are values: pass them to other functions.
words = ["kiwi", "fig", "banana"]
print(sorted(words, key=len))
print(sorted(words, key=lambda word: word[-1]))

# ---------------------------------------------------------------------------
# Exercises
# 1. Write celsius_to_fahrenheit(c) and print the result for 0, 37 and 100.
# 2. Write is_palindrome(text) that ignores case: "Level" is one.
# 3. Give greet() a second parameter `punctuation` with the default "!".
# 4. Write average(numbers) that returns None for an empty list.
