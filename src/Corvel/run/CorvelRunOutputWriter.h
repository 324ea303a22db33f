#pragma once

#include <Python.h>

// The output writer script's stream class: a piped run's sys.stdout and
// sys.stderr, made in C (without an instance dictionary) so that a print
// costs what a print to a file costs. Besides write(), flush() and fileno():
// writelines(), isatty() (false), close() (does nothing), and the class
// attributes encoding ("utf-8"), errors ("backslashreplace") and closed
// (false). write() encodes the
// text as UTF-8 (backslash escapes for what UTF-8 cannot encode) and writes
// its frame into the run's sink while holding the interpreter lock; it gives
// the lock up only when the sink has no room for it, to wait for the reader.
namespace CorvelRunOutputWriter {

// A new reference to the type, constructed as OutputWriter(channel, sink)
// with a sink of the runtime module; nullptr with a Python error set.
PyObject* makeType();

}  // namespace CorvelRunOutputWriter
