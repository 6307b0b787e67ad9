#include "OrvaneCore/Support/CancellationToken.h"

#include "OrvaneCore/Support/Errors.h"

CancellationToken::CancellationToken()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

void CancellationToken::cancel() const
{
    if (!m_state->cancelled.exchange(true))
        Q_EMIT m_state->didCancel();
}

bool CancellationToken::isCancelled() const
{
    return m_state->cancelled.load();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

QMetaObject::Connection CancellationToken::onCancel(QObject *context, std::function<void()> handler) const
{
    // A cancel from another thread can race with the registration below: the
    // shared flag makes sure the handler runs once either way.
    auto fired = std::make_shared<std::atomic<bool>>(false);
    auto once = [fired, handler = std::move(handler)] {
        if (!fired->exchange(true))
            handler();
    };
    auto connection = QObject::connect(m_state.get(), &detail::CancellationState::didCancel, context, once);
    if (isCancelled()) {
        QObject::disconnect(connection);
        once();
        return {};
    }
    return connection;
}
