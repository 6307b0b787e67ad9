/*
 * Produces real write failures on Linux by mounting small tmpfs file systems and by lowering the
 * calling thread's capabilities. The mount class refuses to work until the process has its own
 * mount namespace, which a file-wide flag records, so a test cannot mount anything over the
 * machine's real folders. The capability class does not depend on that step.
 */
#include "Support/FailingPlaces.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport {

namespace {

bool inOwnNamespace = false;

bool writeSmallFile(const char *path, const QByteArray &content)
{
    // There is no O_CREAT: the targets are /proc files that exist already.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return written;
}

QString systemProblem(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

bool enterOwnMountNamespace()
{
    if (inOwnNamespace)
        return true;
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not root: a user namespace of our own, where this user is root.
        const uid_t uid = ::geteuid();
        // Both ids are read before unshare(), because inside the new user namespace they are
        // unmapped until the maps below are written.
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The kernel lets an unprivileged process write gid_map only after setgroups has been
        // denied, so this comes first.
        writeSmallFile("/proc/self/setgroups", "deny");
        // For user 1000 the line is "0 1000 1": id 0 inside stands for id 1000 outside, for a
        // range of one id.
        if (!writeSmallFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !writeSmallFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return false;
    }
    // Mounts made from here on stay in this process.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    inOwnNamespace = true;
    return true;
}

bool ownMountNamespace()
{
    return inOwnNamespace;
}

ScratchFileSystem::ScratchFileSystem(const QString &folder, qint64 bytes)
    : m_folder(folder)
{
    if (!inOwnNamespace) {
        m_problem = QStringLiteral("the process has no mount namespace of its own");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("orvane-test", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData())
        != 0) {
        m_problem = systemProblem(QStringLiteral("mount tmpfs on ") + folder);
        return;
    }
    m_mounted = true;
}

ScratchFileSystem::~ScratchFileSystem()
{
    // MNT_DETACH takes the mount away from the folder even while a file on it is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool ScratchFileSystem::fill()
{
    if (!m_mounted)
        return false;
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    while (true) {
        // Blocks are written until one fails. Running out of space counts as success; another
        // error makes fill() return false.
        if (::write(fd, block.constData(), size_t(block.size())) < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    // The last partial page too.
    while (full && ::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
    return full;
}

bool ScratchFileSystem::makeReadOnly()
{
    if (!m_mounted)
        return false;
    // A remount sets the mount flags anew, so nosuid and nodev are given again beside read-only.
    return ::mount(nullptr, QFile::encodeName(m_folder).constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr)
        == 0;
}

WithoutPermissionOverride::WithoutPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, m_saved) != 0)
        return;
    // Version 3 of the capability interface spreads the bits over two 32-bit words; the three bits
    // cleared here are in the first.
    __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
    const quint32 passing = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    // Just the effective set is lowered. The permitted set keeps the bits, which is what lets the
    // destructor raise them again.
    lowered[0].effective &= ~passing;
    m_active = ::syscall(SYS_capset, &header, lowered) == 0;
}

WithoutPermissionOverride::~WithoutPermissionOverride()
{
    if (!m_active)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &header, m_saved);
}

} // namespace TestSupport
