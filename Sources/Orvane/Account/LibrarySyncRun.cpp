/*
 * Serialises runs through one flag, which begin() sets and the returned Turn clears, and sorts the
 * end of an awaited stage into done, failed or stale. Both coroutines check a QPointer after
 * waiting, because the run object may be destroyed meanwhile.
 */
#include "Account/LibrarySyncRun.h"

#include "Account/AccountClientError.h"

#include <QCoroSignal>
#include <QMetaObject>

LibrarySyncRun::Turn &LibrarySyncRun::Turn::operator=(Turn &&other) noexcept
{
    if (this != &other) {
        release();
        m_owner = other.m_owner;
        other.m_owner = nullptr;
    }
    return *this;
}

void LibrarySyncRun::Turn::release()
{
    if (!m_owner)
        return;
    LibrarySyncRun *owner = m_owner;
    // Cleared first, so a second release() of the same turn does nothing.
    m_owner = nullptr;
    owner->m_running = false;
    // Queued, so that every waiter resumes from the event loop (never inside
    // the ending run) and the first one to resume takes the turn.
    QMetaObject::invokeMethod(owner, &LibrarySyncRun::turnReleased, Qt::QueuedConnection);
}

QCoro::Task<LibrarySyncRun::Turn> LibrarySyncRun::begin()
{
    QPointer<LibrarySyncRun> self(this);
    // One release wakes every waiter: the first to resume sets the flag again, and the others loop
    // back to wait.
    while (self && self->m_running)
        co_await qCoro(self.data(), &LibrarySyncRun::turnReleased);
    if (!self)
        co_return Turn();
    m_running = true;
    co_return Turn(this);
}

bool LibrarySyncRun::isSessionExpired(const std::exception &error)
{
    const auto *accountError = dynamic_cast<const AccountClientError *>(&error);
    return accountError && accountError->kind() == AccountClientError::Kind::sessionExpired;
}

QCoro::Task<LibrarySyncRun::Stage> LibrarySyncRun::stage(QCoro::Task<void> work, quint64 activation)
{
    QPointer<LibrarySyncRun> self(this);
    bool failed = false;
    try {
        co_await std::move(work);
    } catch (const std::exception &error) {
        // After an activation change even a rejected session is not rethrown; it ends as stale
        // below.
        if (self && isSessionExpired(error) && isCurrent(activation))
            throw;
        failed = true;
    }
    if (!self || !isCurrent(activation))
        co_return Stage::stale;
    co_return failed ? Stage::failed : Stage::done;
}
