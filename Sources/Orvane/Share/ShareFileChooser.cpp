#include "Share/ShareFileChooser.h"

#include <QDir>
#include <QStandardPaths>

void DialogShareFileChooser::chooseSaveLocation(const QString &proposedName, Completion done)
{
    if (m_pending)
        std::exchange(m_pending, nullptr)(std::nullopt);
    m_pending = std::move(done);
    Q_EMIT requested(QUrl::fromLocalFile(initialFolder()), proposedName);
}

QString DialogShareFileChooser::initialFolder() const
{
    if (!m_initialFolder.isEmpty())
        return m_initialFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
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
