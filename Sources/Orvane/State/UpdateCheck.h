#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The "检查更新..." command: there is no updater on this platform, so the
// command opens the configured update page (ORVANE_UPDATE_FEED_URL, an http
// or https address) in the browser. Without a page, or when the page cannot
// be opened, it tells the listener so (`noticeRequested`, shown by the main
// window).
class UpdateCheck : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    // `openUrl` defaults to the desktop's browser.
    explicit UpdateCheck(std::optional<QUrl> feedPage, std::function<bool(const QUrl &)> openUrl = {},
                         QObject *parent = nullptr);

    // The page of a configured text: trimmed, absolute, http or https; else none.
    static std::optional<QUrl> feedPage(const QString &configured);
    // From the environment.
    static std::optional<QUrl> configuredFeedPage();

    static QString title() { return QStringLiteral("检查更新..."); }
    static QString notConfiguredMessage() { return QStringLiteral("这个版本没有设置更新页面，无法在这里检查更新。"); }
    static QString openFailedMessage(const QUrl &page);
    bool isConfigured() const { return m_feedPage.has_value(); }
    // Opens the page; false when none is configured or it could not be
    // opened, after asking for the notice that says so.
    Q_INVOKABLE bool checkForUpdates();

Q_SIGNALS:
    void noticeRequested(const QString &message);

private:
    std::optional<QUrl> m_feedPage;
    std::function<bool(const QUrl &)> m_openUrl;
};
