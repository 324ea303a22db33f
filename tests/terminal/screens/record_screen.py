#!/usr/bin/python3
"""Records what a real program writes to its terminal, for the screen tests.

record_screen.py TERMINFO NAME ROWS COLUMNS COMMAND [KEYS...]

runs COMMAND under script(1) (util-linux) with TERM=corvel from the
compiled description in TERMINFO (build/share/corvel/terminfo), on a pty of
ROWS x COLUMNS, in a scratch folder holding text.txt and program.py; types
each KEYS string (Python escapes, "\\r" for Return) one character at a time
and waits after it. It writes NAME.out, the bytes the program wrote, and
NAME.stops: "ROWS COLUMNS", then the byte offset of every keystroke (the
screen is compared there) and the end. The streams in this folder were made
with:

  record_screen.py T less 24 80 "less text.txt" " " "/line 150\\r" b j j j k k G g q
  record_screen.py T vi 30 100 "vi -u NONE -i NONE -n program.py" "\\x06" "\\x06" "\\x02" G gg 10j \\
      "onew line typed here\\x1b" dd 5k x "\\x05" "\\x19" ":q!\\r"
  record_screen.py T top 24 80 "top -d 5 -w 80" " " " " c q
  record_screen.py T shell 24 80 "env PS1='prompt> ' bash --norc --noprofile -i" "seq 1 40\\r" "clear\\r" \\
      "echo after clear\\r" "printf 'a%.0s' \\$(seq 1 100); echo\\r" "exit\\r"
"""
import os
import subprocess
import sys
import tempfile
import time


def main():
    terminfo, name, rows, columns, command = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    keys = sys.argv[6:]
    out_path = os.path.abspath(name + ".out")
    stops_path = os.path.abspath(name + ".stops")
    with tempfile.TemporaryDirectory() as scratch:
        with open(os.path.join(scratch, "text.txt"), "w") as text:
            text.writelines(f"line {i} of the file, some words to fill it up\n" for i in range(1, 201))
        with open(os.path.join(scratch, "program.py"), "w") as program:
            program.writelines(f"def function_{i}(value):\n    return value * {i}  # line {i}\n" for i in range(1, 61))
        environment = {"PATH": "/usr/bin:/bin", "TERM": "corvel", "TERMINFO": os.path.abspath(terminfo),
                       "LESS": "", "LESSHISTFILE": "-", "HOME": scratch, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                       "SHELL": "/bin/sh"}
        log = os.path.join(scratch, "session.io")
        timing = os.path.join(scratch, "session.timing")
        process = subprocess.Popen(
            ["script", "-q", "-E", "always", "-B", log, "-T", timing, "-m", "advanced", "-c",
             f"stty rows {rows} cols {columns}; exec {command}"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=environment, cwd=scratch)
        time.sleep(2.0)
        for key in keys:
            # As typed: a line editor echoes only when no more input waits.
            for byte in key.encode().decode("unicode_escape").encode("latin-1"):
                process.stdin.write(bytes([byte]))
                process.stdin.flush()
                time.sleep(0.08)
            time.sleep(1.2)
        time.sleep(1.5)
        process.stdin.close()
        process.wait(timeout=30)
        # The log: a header line, then output and input in the timing's order.
        with open(log, "rb") as log_file:
            data = log_file.read()
        body = data[data.index(b"\n") + 1:]
        output = bytearray()
        stops = []
        at = 0
        with open(timing) as timing_file:
            for entry in timing_file:
                fields = entry.split(" ")
                if fields[0] not in ("O", "I"):
                    continue
                count = int(fields[2])
                if fields[0] == "O":
                    output += body[at:at + count]
                elif not stops or stops[-1] != len(output):
                    stops.append(len(output))
                at += count
        if not stops or stops[-1] != len(output):
            stops.append(len(output))
    with open(out_path, "wb") as out_file:
        out_file.write(output)
    with open(stops_path, "w") as stops_file:
        stops_file.write(f"{rows} {columns}\n" + "".join(f"{stop}\n" for stop in stops))


if __name__ == "__main__":
    main()
