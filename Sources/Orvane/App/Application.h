#pragma once

// Starts the application: one instance per user, the QML engine and the main
// window. Returns the process exit code.
int runApplication(int argc, char *argv[]);
