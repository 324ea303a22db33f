/*
 * Implements a Python stream type in C whose instances pair a channel number with a shared hold on
 * a run's sink. Text passes from writerWrite, which writerWritelines calls once per line, through
 * UTF-8 encoding into the sink; the interpreter lock is released around the sink calls that may
 * block. writerInit attaches the sink, writerDealloc lets go of it, and the methods that use it go
 * through sinkOf and cope with there being none. makeType builds the type from the static tables
 * and adds its class attributes.
 */
#include <pybind11/pybind11.h>

#include "CorvelRunOutputWriter.h"

#include "CorvelRunOutputSink.h"

#include <structmember.h>

#include <cstddef>
#include <memory>

namespace py = pybind11;

namespace {

// Python allocates this memory and runs no C++ constructor on it, so the shared_ptr sits behind a
// plain pointer, which the zeroed allocation leaves null.
struct Writer {
    PyObject_HEAD
    // Null until constructed, and for a writer whose construction failed.
    std::shared_ptr<CorvelRunOutputSink>* sink;
    // 1 marks stderr; any other number is written as stdout.
    int channel;
};

// Null when no holder was made and also when the holder is empty, so callers need one test.
CorvelRunOutputSink* sinkOf(PyObject* self)
{
    auto* writer = reinterpret_cast<Writer*>(self);
    return writer->sink ? writer->sink->get() : nullptr;
}

int writerInit(PyObject* self, PyObject* arguments, PyObject* keywords)
{
    int channel = 0;
    PyObject* sink = nullptr;
    static const char* names[] = {"channel", "sink", nullptr};
    if (!PyArg_ParseTupleAndKeywords(arguments, keywords, "iO", const_cast<char**>(names), &channel, &sink)) {
        return -1;
    }
    std::shared_ptr<CorvelRunOutputSink> held;
    try {
        // Converted before the writer is touched: a failed second __init__ leaves the earlier sink
        // and channel in place.
        held = py::cast<std::shared_ptr<CorvelRunOutputSink>>(py::handle(sink));
    } catch (const py::cast_error&) {
        PyErr_SetString(PyExc_TypeError, "sink must be an OutputSink");
        return -1;
    }
    auto* writer = reinterpret_cast<Writer*>(self);
    // Null on the first __init__; a repeated call gives up the earlier hold here.
    delete writer->sink;
    writer->sink = new std::shared_ptr<CorvelRunOutputSink>(std::move(held));
    writer->channel = channel;
    return 0;
}

void writerDealloc(PyObject* self)
{
    // Read first, as self is gone after tp_free. An instance of a heap type owns a reference to
    // its type, which is given back last.
    PyTypeObject* type = Py_TYPE(self);
    delete reinterpret_cast<Writer*>(self)->sink;
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* writerWrite(PyObject* self, PyObject* argument)
{
    // Other objects are written as their str(), so write(12) writes "12" and returns 2. Both
    // branches yield an owned reference.
    PyObject* text = PyUnicode_Check(argument) ? Py_NewRef(argument) : PyObject_Str(argument);
    if (!text) {
        return nullptr;
    }
    const Py_ssize_t characters = PyUnicode_GET_LENGTH(text);
    PyObject* encoded = nullptr;
    const char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyUnicode_IS_ASCII(text)) {
        // ASCII text is its own UTF-8.
        data = reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(text));
        size = characters;
    } else {
        encoded = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
        if (!encoded) {
            Py_DECREF(text);
            return nullptr;
        }
        data = PyBytes_AS_STRING(encoded);
        size = PyBytes_GET_SIZE(encoded);
    }
    // A writer the run has released drops what it is given.
    if (CorvelRunOutputSink* sink = sinkOf(self)) {
        const bool isStderr = reinterpret_cast<Writer*>(self)->channel == 1;
        if (sink->write(isStderr, data, std::size_t(size)) == CorvelRunOutputSink::Written::mustWait) {
            // The bytes belong to text or encoded, whose references are held until after the wait,
            // so they stay valid while other threads run.
            Py_BEGIN_ALLOW_THREADS
            sink->writeWaiting(isStderr, data, std::size_t(size));
            Py_END_ALLOW_THREADS
        }
    }
    Py_XDECREF(encoded);
    Py_DECREF(text);
    // Characters, not bytes: "é" takes two bytes and returns 1. Text the sink dropped is counted
    // too.
    return PyLong_FromSsize_t(characters);
}

PyObject* writerFlush(PyObject* self, PyObject*)
{
    // What was written is the reader's already.
    if (CorvelRunOutputSink* sink = sinkOf(self)) {
        sink->flush();
    }
    Py_RETURN_NONE;
}

// Subprocesses and C extensions write to this descriptor directly: it is a
// separate, unframed pipe that the application shows as standard output.
PyObject* writerFileno(PyObject* self, PyObject*)
{
    int fd = -1;
    if (CorvelRunOutputSink* sink = sinkOf(self)) {
        Py_BEGIN_ALLOW_THREADS  // after a write that waits for room
        fd = sink->fileno();
        Py_END_ALLOW_THREADS
    }
    // Covers a writer without a sink as well as a sink whose raw pipe is closed.
    if (fd < 0) {
        PyErr_SetString(PyExc_ValueError, "I/O operation on closed file");
        return nullptr;
    }
    return PyLong_FromLong(fd);
}

// Stops at the first line that fails; the lines before it stay written.
PyObject* writerWritelines(PyObject* self, PyObject* lines)
{
    PyObject* iterator = PyObject_GetIter(lines);
    if (!iterator) {
        return nullptr;
    }
    while (PyObject* line = PyIter_Next(iterator)) {
        PyObject* written = writerWrite(self, line);
        Py_DECREF(line);
        if (!written) {
            Py_DECREF(iterator);
            return nullptr;
        }
        Py_DECREF(written);
    }
    Py_DECREF(iterator);
    // PyIter_Next returns null both at the end and on an error; only the error indicator tells
    // them apart.
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* writerIsatty(PyObject*, PyObject*)
{
    Py_RETURN_FALSE;
}

// Closes nothing: the run releases its pipes itself.
PyObject* writerClose(PyObject*, PyObject*)
{
    Py_RETURN_NONE;
}

PyMethodDef writerMethods[] = {
    {"write", writerWrite, METH_O, nullptr},
    {"writelines", writerWritelines, METH_O, nullptr},
    {"flush", writerFlush, METH_NOARGS, nullptr},
    {"fileno", writerFileno, METH_NOARGS, nullptr},
    {"isatty", writerIsatty, METH_NOARGS, nullptr},
    {"close", writerClose, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef writerMembers[] = {
    {"channel", T_INT, offsetof(Writer, channel), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot writerSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
    {Py_tp_init, reinterpret_cast<void*>(writerInit)},
    {Py_tp_dealloc, reinterpret_cast<void*>(writerDealloc)},
    {Py_tp_methods, writerMethods},
    {Py_tp_members, writerMembers},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE in the flags, Python code cannot subclass the type.
PyType_Spec writerSpec = {
    "_corvel_runtime.OutputWriter",
    sizeof(Writer),
    0,
    Py_TPFLAGS_DEFAULT,
    writerSlots,
};

}  // namespace

PyObject* CorvelRunOutputWriter::makeType()
{
    PyObject* type = PyType_FromSpec(&writerSpec);
    if (!type) {
        return nullptr;
    }
    PyObject* encoding = PyUnicode_FromString("utf-8");
    PyObject* errors = PyUnicode_FromString("backslashreplace");
    // The chain stops at the first failure, which leaves its Python error set. Setting an
    // attribute takes its own reference, so both strings are released either way.
    const bool set = encoding && errors && PyObject_SetAttrString(type, "encoding", encoding) == 0 &&
                     PyObject_SetAttrString(type, "errors", errors) == 0 &&
                     PyObject_SetAttrString(type, "closed", Py_False) == 0;
    Py_XDECREF(encoding);
    Py_XDECREF(errors);
    if (!set) {
        Py_DECREF(type);
        return nullptr;
    }
    return type;
}
