#pragma once

// The project the test-run tests measure: a pass, an assertion failing at a
// known line, a skip, an error in a fixture, an xfail and a test that sleeps
// while a SLEEP file lies beside it; a module with a half-taken branch; and
// main.py with a recursive function.
#include "CorvelTestTime.h"
#include "CorvelNativeWorkspaceModel.h"
#include "CorvelProjectStore.h"
#include "CorvelTestingController.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTest>

namespace TestingFixture {

inline const QByteArray kTests = R"(import pathlib
import time

import pytest

from calc import sign


def test_pass():
    assert sign(1) == "positive"


def test_fail():
    value = 3
    assert value == 4


@pytest.mark.skip(reason="not today")
def test_skip():
    pass


@pytest.fixture
def broken():
    raise RuntimeError("fixture failed")


def test_error(broken):
    pass


@pytest.mark.xfail(reason="known")
def test_xfail():
    assert False


def test_sleep():
    if (pathlib.Path(__file__).parent / "SLEEP").exists():
        time.sleep(120)
)";
// The line of `assert value == 4` above.
constexpr qint64 kFailingLine = 15;

inline const QByteArray kCalc = R"(def sign(n):
    result = "zero"
    if n > 0:
        result = "positive"
    return result
)";

inline const QByteArray kMain = R"(def fact(n):
    return 1 if n <= 1 else n * fact(n - 1)


def main():
    print(fact(12))


if __name__ == "__main__":
    main()
)";

inline void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline void writeProject(const QString& root)
{
    write(root + QStringLiteral("/tests/test_sample.py"), kTests);
    write(root + QStringLiteral("/calc.py"), kCalc);
    write(root + QStringLiteral("/main.py"), kMain);
    // pytest finds calc.py from the tests folder through the root's conftest.
    write(root + QStringLiteral("/conftest.py"), "");
}

// A .venv that sees the system's pytest and coverage.py.
inline bool makeVirtualEnvironment(const QString& root)
{
    QProcess venv;
    venv.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-m"), QStringLiteral("venv"), QStringLiteral("--system-site-packages"),
                QStringLiteral("--without-pip"), root + QStringLiteral("/.venv")});
    return venv.waitForFinished(CorvelTest::scaled(60000)) && venv.exitStatus() == QProcess::NormalExit && venv.exitCode() == 0;
}

// The project uses its .venv through the helper, which answers, and the
// environment has the test tools.
inline void useHelperEnvironment(CorvelNativeWorkspaceModel& model)
{
    model.projectStore().project.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
    model.updateHelper([](CorvelWorkspaceHelperState& helper) { helper.helperAvailable = true; });
    model.updateProject([](CorvelWorkspaceProjectState& project) {
        CorvelProjectSnapshot snapshot;
        snapshot.interpreterMode = CorvelInterpreterMode::helperVirtualEnvironment;
        snapshot.virtualEnvironmentExists = true;
        snapshot.helperAvailable = true;
        snapshot.projectToolStatus.pytestAvailable = true;
        snapshot.projectToolStatus.coverageAvailable = true;
        project.projectNeedSnapshot = snapshot;
    });
}

// The last snapshot knows the environment's test tools (embedded mode
// without the helper: the toolchain runs them).
inline void markTestToolsInstalled(CorvelNativeWorkspaceModel& model)
{
    model.updateProject([](CorvelWorkspaceProjectState& project) {
        CorvelProjectSnapshot snapshot = project.projectNeedSnapshot.value_or(CorvelProjectSnapshot());
        snapshot.projectToolStatus.pytestAvailable = true;
        snapshot.projectToolStatus.coverageAvailable = true;
        project.projectNeedSnapshot = snapshot;
    });
}

inline const CorvelTestCaseResult* result(const CorvelNativeWorkspaceModel& model, const QString& name)
{
    for (const CorvelTestCaseResult& row : model.testing().state().testResults) {
        if (row.id.endsWith(QStringLiteral("::") + name)) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace TestingFixture
