# input() of a piped run: the prompt travels to the application as a marker
# on standard error, and the line the user types arrives on sys.stdin.
import sys
import builtins

_original_input = builtins.input


def input(prompt=""):
    sys.stdout.flush()
    sys.stderr.write("__HOSTAPP_INPUT_PROMPT__" + str(prompt) + "__END__\n")
    sys.stderr.flush()
    line = sys.stdin.readline()
    # An empty read is the end of the input: the empty string, no EOFError.
    return line.rstrip("\r\n")


builtins.input = input
