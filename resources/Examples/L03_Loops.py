# Lesson 3: Loops
#
# A for loop repeats its body once for every item of a sequence; a while
# loop repeats while its condition stays true.

for letter in "Python":
    print(letter, end=" ")
print()

# range(start, stop, step) counts without making a list; stop is excluded.
for n in range(1, 6):
    print(n, "squared is", n * n)

total = 0
for n in range(1, 101):
    total += n
print("1 + 2 + ... + 100 =", total)

# enumerate() gives the position with each item.
planets = ["Mercury", "Venus", "Earth"]
for position, planet in enumerate(planets, start=1):
    print(position, planet)

# while suits loops whose length is not known in advance.
value = 27
steps = 0
while value != 1:
    value = value // 2 if value % 2 == 0 else 3 * value + 1
    steps += 1
print("27 reaches 1 after", steps, "steps")

# break leaves the loop early; continue skips to the next round.
for n in range(2, 50):
    if n % 7 != 0:
        continue
    print("first multiple of 7 from 2:", n)
    break

# ---------------------------------------------------------------------------
# Exercises
# 1. Print the multiplication table of 7, from 7 x 1 to 7 x 10.
# 2. Count the vowels of the sentence "Loops repeat work for us".
# 3. Print the first ten Fibonacci numbers with a while loop.
# 4. Rewrite the sum of 1 to 100 with the built-in sum() and range().
