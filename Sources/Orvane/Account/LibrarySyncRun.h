#pragma once

#include "Account/AccountLibraryChangeFeed.h"
#include "Account/AccountLibraryServicing.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>

// What keeps one library's synchronisation runs apart (GUI thread only):
//
// - one run at a time: begin() waits until no run is under way and hands out
//   the turn, held until the returned Turn ends;
// - the activation number: bumped whenever the active library changes (an
//   account or the guest activated). A run remembers the number it started
//   under and stops as soon as it differs after a wait, so it never merges
//   into, records in or saves another library.
class LibrarySyncRun : public QObject
{
    Q_OBJECT

public:
    class Turn
    {
    public:
        Turn() = default;
        explicit Turn(LibrarySyncRun *owner) : m_owner(owner) {}
        Turn(Turn &&other) noexcept : m_owner(other.m_owner) { other.m_owner = nullptr; }
        Turn &operator=(Turn &&other) noexcept;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { release(); }

    private:
        void release();
        QPointer<LibrarySyncRun> m_owner;
    };

    quint64 activation() const { return m_activation; }
    void activationChanged() { ++m_activation; }
    bool isCurrent(quint64 activation) const { return activation == m_activation; }
    bool isRunning() const { return m_running; }

    QCoro::Task<Turn> begin();

    // How one stage of a run under `activation` ended: done; failed (the
    // caller records the back-off); or stale (the activation changed: the
    // run stops and touches nothing). A rejected session of a current run is
    // thrown on.
    enum class Stage { done, failed, stale };
    QCoro::Task<Stage> stage(QCoro::Task<void> work, quint64 activation);

    // Reads the change feed page by page from `cursor` (limit 200), hands
    // each page to `apply` (it skips other collections itself), then keeps
    // the page's generation for `collection` and its next cursor, under the
    // feed's paging rules. Returns true when the server no longer keeps the
    // cursor (any status): `cursor` is then 0 and the caller fetches the
    // whole collection. Stops, touching nothing more, when the activation
    // changed while a page was on its way.
    template<typename ApplyPage>
    QCoro::Task<bool> pullFeed(const AccountLibrarySyncServicing &service, QString token, qint64 &cursor,
                               qint64 &generation, QString collection, quint64 activation, ApplyPage apply)
    {
        for (;;) {
            const qint64 asked = cursor;
            AccountLibrarySyncResponse page;
            bool expired = false;
            try {
                page = co_await service.fetchLibraryChanges(asked, AccountLibraryPaging::pageLimit, token);
            } catch (const std::exception &error) {
                if (!isCurrent(activation) || !AccountLibraryPaging::isCursorExpired(error))
                    throw;
                expired = true;
            }
            if (!isCurrent(activation))
                co_return false;
            if (expired) {
                cursor = 0;
                co_return true;
            }
            apply(page);
            generation = AccountLibraryPaging::generationAfter(page, collection, generation);
            const std::optional<qint64> next = AccountLibraryPaging::nextRequestCursor(page, asked);
            cursor = page.nextCursor;
            if (!next)
                co_return false;
        }
    }

    // Whether a failure is the server's rejection of the session, which a
    // run passes on instead of backing off.
    static bool isSessionExpired(const std::exception &error);

Q_SIGNALS:
    void turnReleased();

private:
    bool m_running = false;
    quint64 m_activation = 0;
};
