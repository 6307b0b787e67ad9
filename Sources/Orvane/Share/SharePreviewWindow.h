#pragma once

#include <QImage>
#include <QString>

// The share fields of the window that shows the share preview sheet: the two
// rendered cards, the QR-code choice, whether the sheet is up, and the title
// the file name is made from. The window tells its preview of each change
// (`ShareCardPreviewModel::window…Changed`).
class SharePreviewWindow
{
public:
    virtual ~SharePreviewWindow();

    virtual bool showSharePreview() const = 0;
    virtual void setShowSharePreview(bool shown) = 0;
    virtual const QImage &shareCardImage() const = 0;
    virtual const QImage &shareCardQRCodeImage() const = 0;
    virtual bool shareCardIncludesQRCode() const = 0;
    virtual void setShareCardIncludesQRCode(bool includes) = 0;
    virtual const QString &sharePreviewTitle() const = 0;
};
