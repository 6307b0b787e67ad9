/*
 * Holds one callback between a request and the dialog's reply. A request stores it and signals the
 * dialog; accept() or cancel() takes it out and calls it, so a second reply finds nothing left to
 * answer.
 */
#include "Share/ShareFileChooser.h"

#include <QDir>
#include <QStandardPaths>
#include <QWindow>

void DialogShareFileChooser::chooseSaveLocation(const QString &proposedName, Completion done)
{
    if (m_pending)
        std::exchange(m_pending, nullptr)(std::nullopt);
    // Stored before the signal, because a directly connected handler may answer at once.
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

void DialogShareFileChooser::showProposedName(QObject *dialog, const QString &proposedName) const
{
    const auto *window = dialog ? dialog->property("parentWindow").value<QWindow *>() : nullptr;
    if (!window)
        return;
    // The drawn dialog lives in the window; a native dialog has none there.
    const auto children = window->findChildren<QObject *>();
    for (QObject *drawn : children) {
        if (drawn->inherits("QQuickFileDialogImpl"))
            drawn->setProperty("fileName", proposedName);
    }
}

void DialogShareFileChooser::accept(const QUrl &file)
{
    if (!m_pending)
        return;
    // The member is emptied before the call, so the callback may start a new request without
    // cancelling itself.
    auto done = std::exchange(m_pending, nullptr);
    // An address that is not a local file counts as cancelled.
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
