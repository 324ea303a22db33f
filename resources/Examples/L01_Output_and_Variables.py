# Lesson 1: Output and variables
#
# Run this file (the Run triangle in the toolbar) and compare what appears
# in the Run panel with the code below. Then work through the exercises at
# the end; when they all print what you expect, mark the lesson complete in
# the Learn panel.

# print() writes its arguments to the output, separated by spaces.
print("Hello from Python!")
print("Two plus three is", 2 + 3)

# A variable is a name that refers to a value. The = sign binds the name on
# the left to the value on the right.
city = "Lisbon"
population = 545_000          # underscores make long numbers readable
area_km2 = 100.05

print(city, "has about", population, "inhabitants")

# Values have types. type() tells you which one.
print(type(city), type(population), type(area_km2))

# Names can be rebound, even to a value of another type.
count = 1
count = count + 1
print("count is now", count)

# f-strings put values into text: write f before the quote and the
# expression in braces. A format after the colon controls the look.
density = population / area_km2
print(f"{city}: {density:.1f} people per square kilometre")

# input() would ask the user for text; here we use a fixed value so the
# script runs without typing.
name = "Ada"
greeting = "Welcome, " + name + "!"
print(greeting)
print(greeting.upper(), len(greeting))

# ---------------------------------------------------------------------------
# Exercises
# 1. Make a variable `year` holding the current year and print
#    "It is <year>." using an f-string.
# 2. Make two variables, `width` and `height`, and print the area of the
#    rectangle they describe.
# 3. Print `greeting` with every "e" replaced by "3" (hint: str.replace).
# 4. What does print(7 / 2, 7 // 2, 7 % 2) show? Work it out first, then
#    run it to check.
