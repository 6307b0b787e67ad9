#pragma once

// The entry of a view test that draws on the X display of the run (Xvfb under
// scripts/test): the platform is set here, so a run without a display fails
// instead of skipping or drawing offscreen.

#include <QApplication>
#include <QTest>

#define ORVANE_XCB_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char **argv)                                                                            \
    {                                                                                                          \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                     \
        QApplication app(argc, argv);                                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                               \
        TestObject test;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                             \
        return QTest::qExec(&test, argc, argv);                                                                \
    }
