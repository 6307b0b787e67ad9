#pragma once

// The entry of a view test that draws on the X display of the run (Xvfb under
// scripts/test): the platform is set here, so a run without a display fails
// instead of skipping or drawing offscreen.

#include "Support/TestMain.h"

#include <QApplication>

#define ORVANE_XCB_TEST_MAIN(TestObject)                                                                       \
    ORVANE_TEST_WRAPPER(TestObject, qputenv("QT_QPA_PLATFORM", "xcb"); QTEST_QAPP_SETUP(QApplication))
