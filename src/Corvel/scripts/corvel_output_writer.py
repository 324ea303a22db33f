# Standard output and standard error of a piped run. Every write becomes one
# frame on the run's output pipe ("KVRL", channel byte, 8-byte big-endian
# length, UTF-8 payload). The frames are written by the run's native sink
# (`__corvel_run_sink`), which keeps each frame in one piece when several
# threads write, gathers frames into batches (flush() writes them at once),
# and drops writes once the run has released its pipe, so a late write can
# never reach a file that reuses the descriptor.
class __CorvelOutput:
    encoding = "utf-8"
    errors = "backslashreplace"
    closed = False

    def __init__(self, channel, sink):
        self.channel = channel
        self._sink = sink

    def write(self, text):
        if not isinstance(text, str):
            text = str(text)
        self._sink.write_frame(self.channel, text.encode(self.encoding, self.errors))
        return len(text)

    def writelines(self, lines):
        for line in lines:
            self.write(line)

    def flush(self):
        self._sink.flush()

    # Subprocesses and C extensions write to this descriptor directly: it is a
    # separate, unframed pipe that the application shows as standard output.
    def fileno(self):
        return self._sink.fileno()

    def isatty(self):
        return False

    def close(self):
        return None


__corvel_stdout = __CorvelOutput(0, __corvel_run_sink)
__corvel_stderr = __CorvelOutput(1, __corvel_run_sink)
