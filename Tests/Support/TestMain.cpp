/*
 * Keeps a table of test entries keyed by source file name and runs one of them. Static
 * initialisers fill the table before main starts. The entry is then chosen by the first argument,
 * by the inherited environment variable, or as the sole one registered, and its name is put in the
 * environment for child processes.
 */
#include "Support/TestMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace TestSupport {

namespace {

constexpr const char *testNameVariable = "ORVANE_TEST_NAME";

std::map<std::string, TestEntry> &entries()
{
    // Built on first use, so registrations from static initialisers find it ready whatever order
    // the files are initialised in.
    static std::map<std::string, TestEntry> registered;
    return registered;
}

std::string baseName(const char *path)
{
    std::string name(path);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    // Cuts at the first dot, not the last: "tst_a.b.cpp" gives "tst_a".
    if (const auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool registerTestEntry(const char *sourceFile, TestEntry entry)
{
    const std::string name = baseName(sourceFile);
    if (!entries().emplace(name, entry).second) {
        std::fprintf(stderr, "Two test entries are named %s\n", name.c_str());
        std::abort();
    }
    return true;
}

int runRegisteredTest(int argc, char **argv)
{
    std::string name;
    if (argc > 1 && entries().count(argv[1]) != 0) {
        name = argv[1];
        // The class's own arguments follow; QTest reads them from argv[1] on.
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        // {exe, tst_a, -v2} has become {exe, -v2, -v2}; this drops the last copy, leaving argc 2
        // and the closing null.
        argv[--argc] = nullptr;
    } else if (const char *inherited = std::getenv(testNameVariable); inherited && entries().count(inherited) != 0) {
        // A child process a test started from its own executable (a recorder,
        // a second run under other settings) runs that test's entry again.
        name = inherited;
    } else if (entries().size() == 1) {
        name = entries().begin()->first;
    } else {
        std::fprintf(stderr, "Usage: %s <test> [QtTest arguments]\nTests:\n", argc > 0 ? argv[0] : "tests");
        for (const auto &entry : entries())
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    ::setenv(testNameVariable, name.c_str(), 1);
    return entries().at(name)(argc, argv);
}

} // namespace TestSupport

int main(int argc, char **argv)
{
    return TestSupport::runRegisteredTest(argc, argv);
}
