#pragma once

#include <QCoreApplication>

// The context of a QFuture continuation that must run on the main thread.
// Qt 6.4 reads a continuation's context on the worker that finished, after
// the main thread may have destroyed it, and then posts the call to a null
// object. The application object outlives every worker: continuations run
// there and check their own object (a QPointer) before touching it.
inline QObject* corvelMainThreadContext()
{
    return QCoreApplication::instance();
}
