#pragma once

// Helpers of the navigation palette tests: files written for a fixture
// project, and items made as the palette makes them.
#include "CorvelNavigationPaletteModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace PaletteTest {

// Writes `bytes` to `path`, making its folders; fails the test when it cannot.
inline void writeFile(const QString& path, const QByteArray& bytes = "x = 1\n")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline CorvelNavigationPaletteItem fileItem(const QString& title, const QString& detail)
{
    return CorvelNavigationPaletteItem::make(QUrl::fromLocalFile(QStringLiteral("/p/") + detail), title, detail,
                                             std::nullopt, std::nullopt, QStringLiteral("doc"));
}

}  // namespace PaletteTest
