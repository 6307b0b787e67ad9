/*
 * Setters that each store one share field and announce it through a Qt signal. The two flags, the
 * QR code option and the title return early on an equal value, so setting them again raises no
 * signal.
 */
#include "ViewModels/MainWindowModel.h"

// The share fields of the main window: plain state, written by the share
// routine and by the preview sheet.

void MainWindowModel::setGeneratingShareCard(bool generating)
{
    if (generating == m_isGeneratingShareCard)
        return;
    m_isGeneratingShareCard = generating;
    Q_EMIT isGeneratingShareCardChanged();
}

void MainWindowModel::setShowSharePreview(bool shown)
{
    if (shown == m_showSharePreview)
        return;
    m_showSharePreview = shown;
    Q_EMIT showSharePreviewChanged();
}

void MainWindowModel::setShareCardImage(const QImage &image)
{
    // There is no equality test here, as comparing two QImages can walk their pixels. Each call
    // signals, and the QR code picture's setter raises this same signal.
    m_shareCardImage = image;
    Q_EMIT shareCardImagesChanged();
}

void MainWindowModel::setShareCardQRCodeImage(const QImage &image)
{
    m_shareCardQRCodeImage = image;
    Q_EMIT shareCardImagesChanged();
}

void MainWindowModel::setShareCardIncludesQRCode(bool includes)
{
    if (includes == m_shareCardIncludesQRCode)
        return;
    m_shareCardIncludesQRCode = includes;
    Q_EMIT shareCardIncludesQRCodeChanged();
}

void MainWindowModel::setSharePreviewTitle(const QString &title)
{
    if (title == m_sharePreviewTitle)
        return;
    m_sharePreviewTitle = title;
    Q_EMIT sharePreviewTitleChanged();
}
