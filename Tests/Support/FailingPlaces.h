#pragma once

// Real places where writing fails, for tests of what a listener is told: a
// small file system that is full, one that is read-only, and a folder without
// write permission that also refuses root. The file systems are mounted in a
// mount namespace of the test process's own, so nothing of them is seen
// outside the process and they go when it ends.

#include <QString>

#include <linux/capability.h>

namespace TestSupport {

// Moves the process into a mount namespace of its own (as root directly,
// otherwise inside a user namespace of its own where the system allows
// those), with every mount private to it. Call first thing in a test's
// entry, while the process has a single thread. False when neither works;
// ownMountNamespace() then answers false as well.
bool enterOwnMountNamespace();
bool ownMountNamespace();

// A small memory file system (tmpfs) mounted over `folder`, an existing
// empty folder, for the object's life.
class ScratchFileSystem
{
public:
    explicit ScratchFileSystem(const QString &folder, qint64 bytes = 256 * 1024);
    ~ScratchFileSystem();
    ScratchFileSystem(const ScratchFileSystem &) = delete;
    ScratchFileSystem &operator=(const ScratchFileSystem &) = delete;

    // Empty when mounted; else why not.
    QString problem() const { return m_problem; }
    // Fills the rest of the file system with a file of its own, so that the
    // next write of any size fails with "no space left".
    bool fill();
    // Mounts it again read-only: every change fails with "read-only file system".
    bool makeReadOnly();

private:
    QString m_folder;
    QString m_problem;
    bool m_mounted = false;
};

// Takes from the calling thread, for the object's life, the capabilities that
// pass file permissions (root's override of read, write and search rights and
// of ownership), so that a folder without write permission refuses this
// thread as it refuses an ordinary user. Nothing changes for a process
// without them.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride();
    ~WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride &) = delete;
    WithoutPermissionOverride &operator=(const WithoutPermissionOverride &) = delete;

    bool isActive() const { return m_active; }

private:
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace TestSupport
