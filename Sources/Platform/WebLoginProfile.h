#pragma once

#include "Platform/SecretStore.h"
#include "Platform/WebLoginEngine.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>


// The web store of a login page that should keep the listener signed in
// between runs (QQ Music's web login), without putting its session cookies on
// disk in the clear.
//
// The web engine profile is off the record: cookies and cache live in memory
// only. The cookies of one domain and its sub-domains (the kept domain) are
// kept in one item of the Secret Service instead, written a moment after they
// change (several changes make one write), and set back when the profile is
// made, so they are at hand at once on the next run. Without a Secret Service
// nothing is kept, and nothing is ever written anywhere else.
//
// The profile is made on the first call of profile() (a web view being shown),
// through the login pages' library (WebLoginEngine), which is opened then:
// Qt WebEngine is heavy, so nothing of it exists before. The cookie store
// reports cookies only once a page runs on the profile; the cookies set back
// at creation are known from the start.
//
// Lives on the GUI thread. Cookies and their values never reach a log line.
class WebLoginProfile : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The Secret Service item (its key in the store).
        QString secretKey = QStringLiteral("qqMusic.webLogin.cookies");
        // Cookies of this domain and its sub-domains are kept.
        QString keptDomain = QStringLiteral("qq.com");
        // How long a change waits for others before the item is written.
        std::chrono::milliseconds saveDelay{1000};
    };

    explicit WebLoginProfile(std::shared_ptr<const SecretStoring> secrets, Options options, QObject *parent = nullptr);
    explicit WebLoginProfile(std::shared_ptr<const SecretStoring> secrets, QObject *parent = nullptr);
    // Writes a change still waiting.
    ~WebLoginProfile() override;

    // The web engine profile (a QQuickWebEngineProfile), made (and its kept
    // cookies set back) on the first call; null when the login pages' library
    // cannot be opened. Qt WebEngine needs the application prepared for it
    // (shared OpenGL contexts) before the application object.
    QObject *profile();
    bool hasProfile() const { return !m_profile.isNull(); }

    // The store of views that name none: the central state's.
    static void setApplicationProfile(WebLoginProfile *profile);
    static WebLoginProfile *applicationProfile();

    // Every cookie of the profile known now, of any domain.
    QList<QNetworkCookie> cookies() const { return m_cookies; }

    // Deletes the kept domain's cookies from the profile, clears its HTTP
    // cache (which drops the profile's other cookies too) and removes the
    // Secret Service item; with no profile made yet, only the item. Never
    // fails (a failing store is logged).
    void clearKeptData();

    // Whether the domain (with or without a leading dot) is the kept domain
    // or lies below it; letter case is ignored.
    bool isKeptDomain(const QString &domain) const;

    // The item's content: the cookies' full raw forms as a JSON array of
    // texts; and back (an undecodable item gives none).
    static QByteArray encode(const QList<QNetworkCookie> &cookies);
    static QList<QNetworkCookie> decode(const QByteArray &data);

Q_SIGNALS:
    // cookies() changed.
    void cookiesChanged();

private:
    void makeProfile();
    void restoreKeptCookies();
    void cookieAdded(const QNetworkCookie &cookie);
    void cookieRemoved(const QNetworkCookie &cookie);
    void keptCookiesChanged();
    void save();
    QList<QNetworkCookie> keptCookies() const;

    std::shared_ptr<const SecretStoring> m_secrets;
    Options m_options;
    QPointer<WebLoginEngineProfile> m_profile;
    QList<QNetworkCookie> m_cookies;
    // What the item holds (as far as this object knows); empty when none.
    QByteArray m_saved;
    QTimer m_saveTimer;
};
