# Standard output and standard error of a piped run. Every write becomes a
# frame ("KVRL", channel byte, 8-byte big-endian length, UTF-8 payload). The writer is
# native (`_corvel_runtime.OutputWriter`): the frames go to the run's sink
# (`__corvel_run_sink`), which keeps each frame in one piece when several
# threads write, hands them to the run's reader as soon as they are written
# (flush() has nothing left to do), and drops writes once the run has released it,
# so a late write can never reach the next run. fileno() is a separate,
# unframed pipe for subprocesses and C extensions, shown as standard output.
import _corvel_runtime

# Native through and through (writelines, isatty, close and the class's
# encoding, errors and closed too): print() finds write() without looking
# in an instance dictionary.
__CorvelOutput = _corvel_runtime.OutputWriter

__corvel_stdout = __CorvelOutput(0, __corvel_run_sink)
__corvel_stderr = __CorvelOutput(1, __corvel_run_sink)
