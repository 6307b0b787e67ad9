#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// Asks the listener where a share image goes. Answers later, once: the chosen
// file's path, or nothing when the listener cancelled.
class ShareFileChooser
{
public:
    using Completion = std::function<void(std::optional<QString> path)>;
    virtual ~ShareFileChooser() = default;
    virtual void chooseSaveLocation(const QString &proposedName, Completion done) = 0;
};

// The chooser of the running application: the preview sheet's non-modal file
// dialog (save mode, PNG only, its confirming button "保存") opens on
// `requested` and reports back through accept() or cancel(). A new request
// replaces one still open, which then counts as cancelled.
class DialogShareFileChooser : public QObject, public ShareFileChooser
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the preview model")
    Q_PROPERTY(QString nameFilter READ nameFilter CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)

public:
    using QObject::QObject;

    void chooseSaveLocation(const QString &proposedName, Completion done) override;

    static QString nameFilter() { return QStringLiteral("PNG (*.png)"); }
    static QString title() { return QStringLiteral("保存到文件"); }
    // Qt's own dialog names its button "Open" in every mode.
    static QString acceptLabel() { return QStringLiteral("保存"); }

    // Where the dialog opens: the pictures folder when it exists, else home,
    // unless set.
    QString initialFolder() const;
    void setInitialFolder(const QString &folder) { m_initialFolder = folder; }

    // Puts the proposed name into the name field of the open dialog. Qt
    // 6.4's own (non-native) file dialog refuses a selected file that does not
    // exist yet, which a new share image never does, and would otherwise
    // show an empty field with its "保存" disabled.
    Q_INVOKABLE void showProposedName(QObject *dialog, const QString &proposedName) const;

    Q_INVOKABLE void accept(const QUrl &file);
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    // The dialog opens in `folder` with `proposedName` as the file name.
    void requested(const QUrl &folder, const QString &proposedName);

private:
    Completion m_pending;
    QString m_initialFolder;
};
