#pragma once

#include <Python.h>

// The interpreter lock for one call into the interpreter from application
// code. The main thread gives the lock up once start-up is over, so that a
// run's Python thread runs freely; every call into the interpreter then takes
// it for the call's length. Nests. Only once the interpreter is running.
class CorvelPythonLock {
public:
    CorvelPythonLock() : m_state(PyGILState_Ensure()) {}
    ~CorvelPythonLock() { PyGILState_Release(m_state); }
    CorvelPythonLock(const CorvelPythonLock&) = delete;
    CorvelPythonLock& operator=(const CorvelPythonLock&) = delete;

private:
    PyGILState_STATE m_state;
};
