# Lesson 5: Collections
#
# Lists, tuples, dictionaries and sets hold many values at once.

# A list is ordered and can change.
shopping = ["bread", "milk"]
shopping.append("apples")
shopping.insert(0, "coffee")
print(shopping, len(shopping))
print("first:", shopping[0], "last:", shopping[-1], "middle:", shopping[1:3])

# A tuple is ordered and fixed.
point = (3, 4)
x, y = point
print("distance from origin:", (x ** 2 + y ** 2) ** 0.5)

# A dictionary maps keys to values.
capitals = {"France": "Paris", "Japan": "Tokyo"}
capitals["Kenya"] = "Nairobi"
for country, capital in capitals.items():
    print(f"The capital of {country} is {capital}")
print(capitals.get("Peru", "unknown"))

# A set keeps each value once.
seen = set("mississippi")
print(sorted(seen))

# Comprehensions build a collection from another in one line.
squares = [n * n for n in range(1, 8)]
even_squares = [s for s in squares if s % 2 == 0]
lengths = {word: len(word) for word in ["tree", "river", "sky"]}
print(squares, even_squares, lengths)

# Counting with a dictionary.
text = "the quick brown fox jumps over the lazy dog the end"
counts = {}
for word in text.split():
    counts[word] = counts.get(word, 0) + 1
print("most common:", max(counts, key=counts.get))

# ---------------------------------------------------------------------------
# Exercises
# 1. Remove "milk" from `shopping` and print the list sorted.
# 2. Build a dictionary from a list of names to their first letters.
# 3. Print the words that appear in both "red green blue" and
#    "blue yellow red" using sets.
# 4. Make a list of the numbers 1 to 30 that divide by 3 or 5.
