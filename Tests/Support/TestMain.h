#pragma once

// The entry of a test class. The tests of one folder are built into one
// executable; each file registers its class under the file's name
// (tst_<name>), and the executable runs the class named by its first
// argument (`tests_orvane_state tst_playbackstate -v2`). CTest registers
// every class under its own name, so `ctest -R tst_playbackstate` runs one.
//
// ORVANE_TEST_MAIN(Class)          QApplication, as QTEST_MAIN
// ORVANE_TEST_GUILESS_MAIN(Class)  QCoreApplication, as QTEST_GUILESS_MAIN
// ORVANE_TEST_ENTRY(function)      a file's own `int function(int argc, char **argv)`,
//                                  for a test that prepares the process itself

#include <QtTest>

namespace TestSupport {

using TestEntry = int (*)(int argc, char **argv);

// Registers `entry` under the base name of `sourceFile` (without its
// extension); two entries under one name stop the executable at start.
bool registerTestEntry(const char *sourceFile, TestEntry entry);

// The executable's main: picks the class named by argv[1] (or, in a process
// that a test started from its own executable, by ORVANE_TEST_NAME, which the
// chosen class's process carries) and runs it with the remaining arguments.
int runRegisteredTest(int argc, char **argv);

} // namespace TestSupport

#define ORVANE_TEST_ENTRY(function)                                                                             \
    [[maybe_unused]] static const bool orvaneTestEntryRegistered = TestSupport::registerTestEntry(__FILE__, function);

#define ORVANE_TEST_WRAPPER(TestObject, ...)                                                                    \
    static int orvaneRunTestClass(int argc, char *argv[])                                                       \
    {                                                                                                           \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                      \
        __VA_ARGS__                                                                                             \
        TestObject tc;                                                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                                   \
    }                                                                                                           \
    ORVANE_TEST_ENTRY(orvaneRunTestClass)

#define ORVANE_TEST_MAIN(TestObject) ORVANE_TEST_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define ORVANE_TEST_GUILESS_MAIN(TestObject) ORVANE_TEST_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
