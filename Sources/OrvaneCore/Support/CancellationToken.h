#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace detail {
class CancellationState : public QObject
{
    Q_OBJECT
public:
    std::atomic<bool> cancelled{false};
Q_SIGNALS:
    void didCancel();
};
} // namespace detail

// Shared cancellation flag. Copies share one state: cancelling any copy
// cancels them all. Work checks it between steps (throwIfCancelled) and can
// react at once (onCancel, e.g. to abort a network reply).
class CancellationToken
{
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

    // Calls `handler` in `context`'s thread when the token is cancelled, or
    // right away when it already is. The connection ends with `context`.
    QMetaObject::Connection onCancel(QObject *context, std::function<void()> handler) const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};
