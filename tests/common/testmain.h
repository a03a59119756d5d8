#pragma once

#include <QApplication>
#include <QtTest>

#include "webrendering.h"

// QTEST_MAIN for tests that create web views: the GL-sharing attribute must
// be set before the application object exists, and the web views drawn as
// the program draws them.
#define RDCP_TEST_MAIN(TestClass)                                                                             \
    int main(int argc, char **argv)                                                                           \
    {                                                                                                         \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                          \
        QApplication app(argc, argv);                                                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                              \
        WebRendering::choose();                                                                               \
        TestClass tc;                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                            \
        return QTest::qExec(&tc, argc, argv);                                                                 \
    }

// Lab tests call this first; outside the lab they skip with the reason.
#define RDCP_REQUIRE_LAB()                                                                                    \
    do {                                                                                                      \
        if (qgetenv("RDCP_LAB") != "1")                                                                       \
            QSKIP("needs the lab namespace (sockets, display, key store): run ./rdcp test");                \
    } while (0)
