// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>

#include <QString>
#include <QTest>

#include "system/AppError.h"

// Runs a statement that may throw AppError (or any other standard exception) inside a test
// function. A throw fails the test with the statement and the error's own words; left to Qt Test
// it would end the whole test program with "Caught unhandled exception" and skip the functions
// after it.
#define QVERIFY_NO_APP_ERROR(statement)                                                                      \
    do {                                                                                                     \
        try {                                                                                                \
            statement;                                                                                       \
        } catch (const AppError &appError) {                                                                 \
            QFAIL(qPrintable(                                                                                \
                QStringLiteral("%1 threw: %2").arg(QLatin1String(#statement), appError.message())));         \
        } catch (const std::exception &otherError) {                                                         \
            QFAIL(                                                                                           \
                qPrintable(QStringLiteral("%1 threw: %2")                                                    \
                               .arg(QLatin1String(#statement), QString::fromLocal8Bit(otherError.what())))); \
        }                                                                                                    \
    } while (false)
