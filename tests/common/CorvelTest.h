#pragma once

#include "CorvelTestTime.h"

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

}  // namespace CorvelTest

#define CORVEL_TEST_CLASS(Class) static const CorvelTest::Registrar<Class> corvelTestRegistrar_##Class(#Class);
