# Lesson 2: Conditions
#
# Programs make decisions with if, elif and else. A condition is any
# expression that is true or false.

temperature = 17

if temperature > 25:
    print("Warm: take sunglasses.")
elif temperature > 12:
    print("Mild: a light jacket will do.")
else:
    print("Cold: wear a coat.")

# Comparisons give booleans: True or False.
print(3 < 5, 3 == 5, 3 != 5)

# and, or and not combine conditions.
age = 15
has_ticket = True
if age >= 12 and has_ticket:
    print("You may enter.")

is_weekend = False
if not is_weekend:
    print("A working day.")

# Empty values count as false: 0, "", [], None.
message = ""
if message:
    print("There is a message:", message)
else:
    print("No message.")

# A conditional expression picks one of two values.
parity = "even" if age % 2 == 0 else "odd"
print(f"{age} is {parity}")

# match compares one value against several patterns.
command = "stop"
match command:
    case "start":
        print("Starting")
    case "stop" | "halt":
        print("Stopping")
    case _:
        print("Unknown command")

# ---------------------------------------------------------------------------
# Exercises
# 1. Given `score = 73`, print "A" for 90 and above, "B" for 75 and above,
#    "C" for 50 and above and "F" otherwise.
# 2. A year is a leap year when it divides by 4, except years that divide by
#    100 unless they also divide by 400. Print whether 1900, 2000 and 2024
#    are leap years.
# 3. Change `command` above to "go" and predict what is printed.
