#pragma once

#include <QTest>

// The value of one column of the current data row, as an expression.
#define QFETCH_VALUE(Type, name) (*static_cast<Type*>(QTest::qData(#name, ::qMetaTypeId<Type>())))
