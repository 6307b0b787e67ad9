#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One running instance per user. The first instance holds a lock file and a
// local socket in the runtime folder; a second start finds the lock, asks the
// first instance to come forward and then quits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QString runtimeFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one running instance. Otherwise the running
    // instance has been asked to show its window.
    bool acquire();

Q_SIGNALS:
    // Another start of the application asked this instance to come forward.
    void activationRequested();

private:
    bool notifyRunningInstance() const;
    void listen();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
