/*
 * Keeps the share sheet's picture, toggle and status line in step with the window that holds the
 * real share fields. Of that state the model stores just the picture it last published, its URL
 * and the status text; the rest is read from the window on demand. The window reports changes
 * through the window…Changed() methods, which refresh the stored picture where needed and emit the
 * signals that QML binds to. Setting the toggle and dismissing write to the window and emit
 * nothing here.
 */
#include "Share/ShareCardPreviewModel.h"

#include "Share/ShareCardGenerator.h"
#include "Share/ShareCardImageProvider.h"
#include "Share/ShareFileChooser.h"
#include "Share/SharePreviewWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

SharePreviewWindow::~SharePreviewWindow() = default;

ShareCardPreviewModel::ShareCardPreviewModel(SharePreviewWindow &window, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_dialogChooser(new DialogShareFileChooser(this))
    , m_chooser(m_dialogChooser)
{
}

void ShareCardPreviewModel::windowImagesChanged()
{
    refreshShownImage();
}

void ShareCardPreviewModel::windowQRCodeChoiceChanged()
{
    setStatusMessage({});
    refreshShownImage();
    Q_EMIT includesQRCodeChanged();
}

void ShareCardPreviewModel::windowShownChanged()
{
    setStatusMessage({});
    // isShown has no signal of its own and is notified by this one, so it goes out even though the
    // picture is unchanged.
    Q_EMIT shownImageChanged();
}

void ShareCardPreviewModel::windowTitleChanged()
{
    Q_EMIT proposedFileNameChanged();
}

ShareCardPreviewModel::~ShareCardPreviewModel()
{
    ShareCardImageProvider::publish(this, QImage());
}

QImage ShareCardPreviewModel::shownImage() const
{
    if (m_window->shareCardIncludesQRCode() && !m_window->shareCardQRCodeImage().isNull())
        return m_window->shareCardQRCodeImage();
    return m_window->shareCardImage();
}

bool ShareCardPreviewModel::isShown() const
{
    return m_window->showSharePreview() && !m_shownImage.isNull();
}

qreal ShareCardPreviewModel::imageAspectRatio() const
{
    // The height test keeps the division below from dividing by zero.
    if (m_shownImage.isNull() || m_shownImage.height() == 0)
        return 1.0;
    return qreal(m_shownImage.width()) / qreal(m_shownImage.height());
}

bool ShareCardPreviewModel::includesQRCode() const
{
    return m_window->shareCardIncludesQRCode();
}

void ShareCardPreviewModel::setIncludesQRCode(bool includes)
{
    m_window->setShareCardIncludesQRCode(includes);
}

QString ShareCardPreviewModel::proposedFileName() const
{
    return proposedFileName(m_window->sharePreviewTitle());
}

QString ShareCardPreviewModel::proposedFileName(const QString &title)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString name = title;
    // Replaces one character by one, so "a/b?" gives "a_b_" and the file name "a_b__分享图.png".
    for (QChar &character : name) {
        if (forbidden.contains(character))
            character = QLatin1Char('_');
    }
    return name + QStringLiteral("_分享图.png");
}

void ShareCardPreviewModel::setFileChooser(ShareFileChooser *chooser)
{
    m_chooser = chooser ? chooser : m_dialogChooser;
}

void ShareCardPreviewModel::dismiss()
{
    m_window->setShowSharePreview(false);
}

void ShareCardPreviewModel::save()
{
    setStatusMessage({});
    const QImage image = shownImage();
    if (image.isNull())
        return;
    // The answer may come after the model is destroyed; the guarded pointer is null by then and
    // the reason is dropped.
    QPointer<ShareCardPreviewModel> self(this);
    ShareCardGenerator::saveImageToLocal(image, proposedFileName(), *m_chooser, [self](const QString &reason) {
        if (self)
            self->setStatusMessage(saveFailedPrefix() + reason);
    });
}

void ShareCardPreviewModel::copyImage()
{
    const QImage image = shownImage();
    if (image.isNull())
        return;
    QGuiApplication::clipboard()->setImage(image);
    setStatusMessage(copiedMessage());
}

void ShareCardPreviewModel::refreshShownImage()
{
    const QImage image = shownImage();
    // Copies of one QImage share a cache key, so an unchanged picture, or null after null, is
    // neither published again nor signalled.
    if (image.cacheKey() == m_shownImage.cacheKey() && image.isNull() == m_shownImage.isNull())
        return;
    m_shownImage = image;
    m_imageSource = ShareCardImageProvider::publish(this, image);
    Q_EMIT shownImageChanged();
}

void ShareCardPreviewModel::setStatusMessage(const QString &message)
{
    if (message == m_statusMessage)
        return;
    m_statusMessage = message;
    Q_EMIT statusMessageChanged();
}
