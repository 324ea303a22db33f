// Precompiled for every test executable.
#pragma once
#ifdef __cplusplus
#include "../../cmake/corvel_pch.h"
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtCore/QTemporaryDir>
#include "CorvelTestTime.h"
#endif
