/*
 * Lets one process per runtime folder hold a lock file, and has a later one send a short message
 * over a local socket in that folder instead of starting. The holder turns that message into a
 * signal. The lock must be taken before listening, because listening removes the socket file
 * already there, which could belong to a running instance.
 */
#include "Platform/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>

namespace {
constexpr int connectTimeoutMs = 2000;
const QByteArray activateMessage("activate\n");
}

SingleInstance::SingleInstance(QString runtimeFolder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(runtimeFolder))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/orvane.lock"));
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            // The result is ignored: the lock is held elsewhere, so this process gives up even if
            // the holder does not answer.
            notifyRunningInstance();
            return false;
        }
        // The lock cannot be created at all (read-only folder): run unguarded
        // rather than refusing to start.
        return true;
    }
    listen();
    return true;
}

bool SingleInstance::notifyRunningInstance() const
{
    QLocalSocket socket;
    socket.connectToServer(m_folder + QStringLiteral("/orvane.socket"));
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(activateMessage);
    // Waits here because the socket is local to this function and no event loop runs to send the
    // bytes before it is destroyed.
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen()
{
    const QString name = m_folder + QStringLiteral("/orvane.socket");
    QLocalServer::removeServer(name); // a socket left by a crashed instance
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith(activateMessage.trimmed()))
                    Q_EMIT activationRequested();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    m_server->listen(name);
}
