#include "Share/ShareFileChooser.h"

#include <QStandardPaths>

void DialogShareFileChooser::chooseSaveLocation(const QString &proposedName, Completion done)
{
    if (m_pending)
        std::exchange(m_pending, nullptr)(std::nullopt);
    m_pending = std::move(done);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    Q_EMIT requested(QUrl::fromLocalFile(folder), proposedName);
}

void DialogShareFileChooser::accept(const QUrl &file)
{
    if (!m_pending)
        return;
    auto done = std::exchange(m_pending, nullptr);
    if (!file.isLocalFile() || file.toLocalFile().isEmpty()) {
        done(std::nullopt);
        return;
    }
    done(file.toLocalFile());
}

void DialogShareFileChooser::cancel()
{
    if (m_pending)
        std::exchange(m_pending, nullptr)(std::nullopt);
}
