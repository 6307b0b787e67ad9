#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace TestSupport {

// Collects the messages of one logging category while it lives (others go on
// to the previous handler). Nested ones end in the reverse order of their
// start; the latest collects.
class CategoryLog
{
public:
    explicit CategoryLog(QByteArray category);
    ~CategoryLog();
    CategoryLog(const CategoryLog &) = delete;
    CategoryLog &operator=(const CategoryLog &) = delete;

    // Each as "<critical|warning|info|debug>: <text>".
    QStringList messages() const;
    QStringList messages(QtMsgType type) const;
    // Forgets what was collected so far.
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    CategoryLog *m_previousLog = nullptr;
    mutable QMutex m_mutex;
    QList<std::pair<QtMsgType, QString>> m_messages;
};

} // namespace TestSupport
