# Standard output and standard error of a piped run. Every write becomes a
# frame on the run's output pipe ("KVRL", channel byte, 8-byte big-endian
# length, UTF-8 payload); a fast printer's writes to standard output may
# share one. The writer is native
# (`_corvel_runtime.OutputWriter`): the frames go to the run's sink
# (`__corvel_run_sink`), which keeps each frame in one piece when several
# threads write, gathers frames into batches (flush() writes them at once),
# and drops writes once the run has released its pipe, so a late write can
# never reach a file that reuses the descriptor. fileno() is a separate,
# unframed pipe for subprocesses and C extensions, shown as standard output.
import _corvel_runtime

# Native through and through (writelines, isatty, close and the class's
# encoding, errors and closed too): print() finds write() without looking
# in an instance dictionary.
__CorvelOutput = _corvel_runtime.OutputWriter

__corvel_stdout = __CorvelOutput(0, __corvel_run_sink)
__corvel_stderr = __CorvelOutput(1, __corvel_run_sink)
