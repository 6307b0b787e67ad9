/*
 * Records what the code under test asks for and keeps it waiting until the test replies. An
 * overridden method first adds a Call to the public list and then returns a coroutine suspended on
 * that call's event. The test reads the list, sets the event through answer(), answerOpenCalls()
 * or finishAll(), and settle() runs the event loop so that the waiting code goes on. Calls stay in
 * the list after they finish, so it doubles as a history in the order of asking.
 */
#pragma once

// Fakes for the recognised-song actions: look-ups and library operations
// that finish when the test says so.

#include "OrvaneCore/Support/Async.h"
#include "ViewModels/RecognitionPlatformActions.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <memory>

namespace RecognitionActionsTesting {

// Lets queued coroutine resumptions run.
inline void settle()
{
    // A resumed coroutine may queue further work, which one pass could miss. Five passes cover
    // short chains; a longer one needs another settle().
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class FakeLookups final : public RecognitionPlatformLookups
{
public:
    struct Call
    {
        MusicPlatformLink platform;
        QString title;
        QString artist;
        QList<MusicPlatformPlaybackMatch> result;
        AsyncEvent answered;
    };

    // Not a coroutine itself: add() runs as a plain call before wait() is entered, so the call is
    // listed by the time the task is returned.
    QCoro::Task<QList<MusicPlatformPlaybackMatch>> netEaseMatches(QString title, QString artist) override
    {
        return wait(add(MusicPlatformLink::netease, title, artist));
    }
    QCoro::Task<QList<MusicPlatformPlaybackMatch>> qqMusicDesktopMatches(QString title, QString artist) override
    {
        return wait(add(MusicPlatformLink::qq, title, artist));
    }

    // Counts answered calls too, so it tells how often the platform was asked, not how many calls
    // are open.
    int count(MusicPlatformLink platform) const
    {
        int n = 0;
        for (const auto &call : calls)
            n += call->platform == platform ? 1 : 0;
        return n;
    }
    // Answers the oldest (or the newest) open call of the platform.
    void answer(MusicPlatformLink platform, QList<MusicPlatformPlaybackMatch> matches, bool newest = false)
    {
        // Reverses a copy, so calls itself keeps the order of asking.
        QList<std::shared_ptr<Call>> order = calls;
        if (newest)
            std::reverse(order.begin(), order.end());
        for (const auto &call : order) {
            // Passes over answered calls: with two calls for a platform and the first answered,
            // the next answer() goes to the second.
            if (call->platform == platform && !call->answered.isSet()) {
                // Must come before set(), because wait() reads the result as soon as it resumes.
                call->result = std::move(matches);
                call->answered.set();
                settle();
                return;
            }
        }
        // Ends the test program, so a reply to a question nobody asked can't go unnoticed.
        qFatal("no open look-up to answer");
    }
    // Answers every open call with no match: nothing that waits on one is
    // left suspended (its coroutine frame would live on to the process's end).
    void answerOpenCalls()
    {
        // Open calls still hold the empty list from add(); answered ones keep their matches.
        // settle() comes after the loop because resumed code may ask again and append to the list
        // being walked. Such a new call stays open.
        for (const auto &call : calls)
            call->answered.set();
        settle();
    }

    QList<std::shared_ptr<Call>> calls;

private:
    std::shared_ptr<Call> add(MusicPlatformLink platform, const QString &title, const QString &artist)
    {
        auto call = std::make_shared<Call>(Call{platform, title, artist, {}, AsyncEvent()});
        calls.append(call);
        return call;
    }
    // Takes the pointer by value: the coroutine frame then owns a share of the call, where a
    // reference could dangle once the caller's temporary is gone.
    static QCoro::Task<QList<MusicPlatformPlaybackMatch>> wait(std::shared_ptr<Call> call)
    {
        co_await call->answered.wait();
        co_return call->result;
    }
};

// Works like FakeLookups, but an operation has no result and can't fail here: it only ends when
// finishAll() sets its event.
class FakeLibrary final : public RecognizedSongLibrary
{
public:
    struct Call
    {
        // Names the method that was called. For a chosen playlist the ID follows the colon, so ID
        // 42 gives "netEaseSelected:42", with title and artist empty.
        QString operation;
        QString title;
        QString artist;
        std::optional<QString> songID;
        AsyncEvent finished;
    };

    QCoro::Task<void> addToNetEaseRedHeart(QString title, QString artist, std::optional<QString> songID) override
    {
        return wait(add(QStringLiteral("netEaseRedHeart"), title, artist, songID));
    }
    QCoro::Task<void> prepareNetEasePlaylistSelection(QString title, QString artist,
                                                      std::optional<QString> songID) override
    {
        return wait(add(QStringLiteral("netEasePlaylist"), title, artist, songID));
    }
    QCoro::Task<void> addToQQMusicLiked(QString title, QString artist, std::optional<QString> songID) override
    {
        return wait(add(QStringLiteral("qqMusicLiked"), title, artist, songID));
    }
    QCoro::Task<void> prepareQQMusicPlaylistSelection(QString title, QString artist,
                                                      std::optional<QString> songID) override
    {
        return wait(add(QStringLiteral("qqMusicPlaylist"), title, artist, songID));
    }
    QCoro::Task<void> addToSelectedNetEasePlaylist(NetEasePlaylistSummary playlist) override
    {
        return wait(add(QStringLiteral("netEaseSelected:") + playlist.id, {}, {}, std::nullopt));
    }
    QCoro::Task<void> addToSelectedQQMusicPlaylist(QQMusicPlaylistSummary playlist) override
    {
        return wait(add(QStringLiteral("qqMusicSelected:") + playlist.id, {}, {}, std::nullopt));
    }

    void finishAll()
    {
        for (const auto &call : calls)
            call->finished.set();
        settle();
    }

    QList<std::shared_ptr<Call>> calls;

private:
    std::shared_ptr<Call> add(const QString &operation, const QString &title, const QString &artist,
                              const std::optional<QString> &songID)
    {
        auto call = std::make_shared<Call>(Call{operation, title, artist, songID, AsyncEvent()});
        calls.append(call);
        return call;
    }
    static QCoro::Task<void> wait(std::shared_ptr<Call> call) { co_await call->finished.wait(); }
};

} // namespace RecognitionActionsTesting
