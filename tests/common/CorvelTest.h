#pragma once

#include "CorvelTestTime.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// Test classes register themselves; the shared main runs them all.
//   CORVEL_TEST_CLASS(TestProjectStore)
// Run one class with `tst_x TestProjectStore [qtest options]`.
namespace CorvelTest {

struct Registration {
    QString name;
    std::function<QObject*()> make;
};

std::vector<Registration>& registry();

template <typename T>
struct Registrar {
    explicit Registrar(const char* name)
    {
        registry().push_back({QString::fromLatin1(name), [] { return new T; }});
    }
};

// The private folder the test process runs in (its HOME and XDG folders).
QString sandboxRoot();

// What a test run in a child process reported of its failures: each
// "FAIL!" line with the lines after it up to the next result, else the end
// of its output (a test's message is cut short past a few thousand bytes).
QByteArray childFailures(const QByteArray& output);

}  // namespace CorvelTest

#define CORVEL_TEST_CLASS(Class) static const CorvelTest::Registrar<Class> corvelTestRegistrar_##Class(#Class);
