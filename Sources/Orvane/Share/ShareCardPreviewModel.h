#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class DialogShareFileChooser;
class ShareFileChooser;
class SharePreviewWindow;

// Everything the share preview sheet shows and does, over the main window's
// share fields: which of the two rendered cards is on show, the QR-code
// toggle, the proposed file name, saving through a file chooser, copying to
// the clipboard, and the line under the buttons that reports a failed save
// or a copy until the next action or the sheet's closing.
class ShareCardPreviewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window model")
    Q_MOC_INCLUDE("Share/ShareFileChooser.h")

    Q_PROPERTY(bool isShown READ isShown NOTIFY shownImageChanged)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY shownImageChanged)
    // Width over height of the shown card (1 without one).
    Q_PROPERTY(qreal imageAspectRatio READ imageAspectRatio NOTIFY shownImageChanged)
    Q_PROPERTY(bool includesQRCode READ includesQRCode WRITE setIncludesQRCode NOTIFY includesQRCodeChanged)
    Q_PROPERTY(QString proposedFileName READ proposedFileName NOTIFY proposedFileNameChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(DialogShareFileChooser *fileDialog READ fileDialog CONSTANT)
    Q_PROPERTY(QString toggleText READ toggleText CONSTANT)
    Q_PROPERTY(QString saveText READ saveText CONSTANT)
    Q_PROPERTY(QString saveSymbol READ saveSymbol CONSTANT)
    Q_PROPERTY(QString copyText READ copyText CONSTANT)
    Q_PROPERTY(QString copySymbol READ copySymbol CONSTANT)
    Q_PROPERTY(QString closeSymbol READ closeSymbol CONSTANT)

public:
    // `window` outlives the model (it is the model's parent).
    ShareCardPreviewModel(SharePreviewWindow &window, QObject *parent);
    ~ShareCardPreviewModel() override;

    // The QR-code variant while the toggle is on and it exists, else the plain
    // one; null when there is neither.
    QImage shownImage() const;
    bool isShown() const;
    QUrl imageSource() const { return m_imageSource; }
    qreal imageAspectRatio() const;
    bool includesQRCode() const;
    void setIncludesQRCode(bool includes);
    QString proposedFileName() const;
    const QString &statusMessage() const { return m_statusMessage; }

    // The preview title with each of \ / : * ? " < > | replaced by "_",
    // followed by "_分享图.png".
    static QString proposedFileName(const QString &title);

    static QString toggleText() { return QStringLiteral("添加主页二维码"); }
    static QString saveText() { return QStringLiteral("保存到文件"); }
    static QString saveSymbol() { return QStringLiteral("square.and.arrow.down"); }
    static QString copyText() { return QStringLiteral("复制图片"); }
    static QString copySymbol() { return QStringLiteral("doc.on.doc"); }
    static QString closeSymbol() { return QStringLiteral("xmark.circle.fill"); }
    static QString copiedMessage() { return QStringLiteral("已复制到剪贴板"); }
    static QString saveFailedPrefix() { return QStringLiteral("保存失败："); }

    DialogShareFileChooser *fileDialog() const { return m_dialogChooser; }
    // Tests answer the file choice themselves; nullptr restores the dialog.
    void setFileChooser(ShareFileChooser *chooser);

    // The window's share fields changed.
    void windowImagesChanged();
    void windowQRCodeChoiceChanged();
    void windowShownChanged();
    void windowTitleChanged();

    // Closes the sheet; the rendered cards stay until the next share.
    Q_INVOKABLE void dismiss();
    // Saves the card on show as a PNG file the listener chooses.
    Q_INVOKABLE void save();
    // Puts the card on show on the clipboard.
    Q_INVOKABLE void copyImage();

Q_SIGNALS:
    void shownImageChanged();
    void includesQRCodeChanged();
    void proposedFileNameChanged();
    void statusMessageChanged();

private:
    void refreshShownImage();
    void setStatusMessage(const QString &message);

    SharePreviewWindow *m_window;
    DialogShareFileChooser *m_dialogChooser;
    ShareFileChooser *m_chooser;
    QImage m_shownImage;
    QUrl m_imageSource;
    QString m_statusMessage;
};
