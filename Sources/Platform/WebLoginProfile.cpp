/*
 * Tracks the cookies of an in-memory web profile and copies those of the kept domain to the secret
 * store. The first call of profile() makes the web profile, connects its cookie reports and sets
 * the stored cookies back. Later reports update m_cookies and start a timer, whose timeout runs
 * save(). m_saved holds the content last read or written, so save() can skip a write that would
 * change nothing.
 */
#include "Platform/WebLoginProfile.h"

#include "OrvaneCore/Support/Log.h"
#include "Platform/WebLoginEngine.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

bool sameCookie(const QNetworkCookie &left, const QNetworkCookie &right)
{
    // The identifier is name, domain and path, so a cookie with a new value still matches its old
    // entry.
    return left.hasSameIdentifier(right);
}

// A failure of the store, without anything of the item's content.
void reportStoreFailure(const char *action, const SecretStoreError &error)
{
    Log::warning(lcApp, QStringLiteral("Web login cookies could not be %1: %2")
                            .arg(QLatin1StringView(action), error.description()));
}

QPointer<WebLoginProfile> &applicationStore()
{
    // The QPointer turns null by itself when the profile is destroyed.
    static QPointer<WebLoginProfile> store;
    return store;
}

} // namespace

WebLoginProfile::WebLoginProfile(std::shared_ptr<const SecretStoring> secrets, Options options, QObject *parent)
    : QObject(parent)
    , m_secrets(std::move(secrets))
    , m_options(std::move(options))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(m_options.saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &WebLoginProfile::save);
}

WebLoginProfile::WebLoginProfile(std::shared_ptr<const SecretStoring> secrets, QObject *parent)
    : WebLoginProfile(std::move(secrets), Options{}, parent)
{
}

WebLoginProfile::~WebLoginProfile()
{
    // An active timer means a kept cookie changed since the last save; otherwise there is nothing
    // to write.
    if (m_saveTimer.isActive())
        save();
}

void WebLoginProfile::setApplicationProfile(WebLoginProfile *profile)
{
    applicationStore() = profile;
}

WebLoginProfile *WebLoginProfile::applicationProfile()
{
    return applicationStore();
}

QObject *WebLoginProfile::profile()
{
    if (!m_profile)
        makeProfile();
    return m_profile ? m_profile->webEngineProfile() : nullptr;
}

void WebLoginProfile::makeProfile()
{
    WebLoginEngine *engine = WebLoginEngine::shared();
    if (!engine)
        return;
    m_profile = engine->makeOffTheRecordProfile(this);
    // Connected before the cookies are set back, so that reports caused by restoring them are not
    // missed.
    connect(m_profile, &WebLoginEngineProfile::cookieAdded, this, &WebLoginProfile::cookieAdded);
    connect(m_profile, &WebLoginEngineProfile::cookieRemoved, this, &WebLoginProfile::cookieRemoved);
    restoreKeptCookies();
}

void WebLoginProfile::restoreKeptCookies()
{
    std::optional<QByteArray> data;
    try {
        data = m_secrets->read(m_options.secretKey);
    } catch (const SecretStoreError &error) {
        reportStoreFailure("read", error);
        return;
    }
    if (!data)
        return;
    m_saved = *data;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie &cookie : decode(*data)) {
        // Session cookies carry no expiry date, so they are let through before the date is
        // compared. The domain is checked again because the item may hold cookies outside the
        // current kept domain.
        if (!isKeptDomain(cookie.domain()) || (!cookie.isSessionCookie() && cookie.expirationDate() <= now))
            continue;
        if (cookie.domain().startsWith(u'.')) {
            m_profile->setCookie(cookie);
        } else {
            // A cookie of one host only: set for that host, without a domain
            // attribute that would widen it to the sub-domains.
            QNetworkCookie hostOnly = cookie;
            hostOnly.setDomain(QString());
            QUrl origin;
            // Browsers refuse a Secure cookie from a plain http origin.
            origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
            origin.setHost(cookie.domain());
            origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
            m_profile->setCookie(hostOnly, origin);
        }
        // The list takes the cookie with its domain, not the host-only copy: isKeptDomain() and
        // decode() both need a domain.
        m_cookies.append(cookie);
    }
    if (!m_cookies.isEmpty())
        Q_EMIT cookiesChanged();
}

void WebLoginProfile::cookieAdded(const QNetworkCookie &cookie)
{
    const auto found = std::find_if(m_cookies.begin(), m_cookies.end(),
                                    [&cookie](const QNetworkCookie &known) { return sameCookie(known, cookie); });
    if (found != m_cookies.end()) {
        // A report of a cookie that is already known unchanged, such as one just set back, must
        // not cause a write or a signal.
        if (found->toRawForm() == cookie.toRawForm())
            return;
        *found = cookie;
    } else {
        m_cookies.append(cookie);
    }
    // Cookies of other domains are listed and signalled but never start a write.
    if (isKeptDomain(cookie.domain()))
        keptCookiesChanged();
    Q_EMIT cookiesChanged();
}

void WebLoginProfile::cookieRemoved(const QNetworkCookie &cookie)
{
    const qsizetype removed =
        m_cookies.removeIf([&cookie](const QNetworkCookie &known) { return sameCookie(known, cookie); });
    if (removed == 0)
        return;
    if (isKeptDomain(cookie.domain()))
        keptCookiesChanged();
    Q_EMIT cookiesChanged();
}

// Not restarting the timer bounds the wait: with a delay of 1000 ms, changes at 0, 400 and 900 ms
// give one write at about 1000 ms.
void WebLoginProfile::keptCookiesChanged()
{
    // The first change starts the wait; later ones ride along.
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

QList<QNetworkCookie> WebLoginProfile::keptCookies() const
{
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie &cookie : m_cookies) {
        if (isKeptDomain(cookie.domain()))
            kept.append(cookie);
    }
    return kept;
}

void WebLoginProfile::save()
{
    m_saveTimer.stop();
    const QList<QNetworkCookie> kept = keptCookies();
    // No cookies give empty data rather than "[]", which matches an empty m_saved and selects
    // removal of the item below.
    const QByteArray data = kept.isEmpty() ? QByteArray() : encode(kept);
    if (data == m_saved)
        return;
    try {
        if (data.isEmpty())
            m_secrets->remove(m_options.secretKey);
        else
            m_secrets->write(m_options.secretKey, data);
        // Updated only after the store call succeeded, so after a failure the next save tries
        // again.
        m_saved = data;
    } catch (const SecretStoreError &error) {
        reportStoreFailure("kept", error);
    }
}

void WebLoginProfile::clearKeptData()
{
    m_saveTimer.stop();
    if (m_profile) {
        // keptCookies() returns a list of its own, so removal reports that change m_cookies cannot
        // disturb this loop.
        for (const QNetworkCookie &cookie : keptCookies())
            m_profile->deleteCookie(cookie);
        // Once the cache is gone Qt WebEngine restarts the profile's network
        // context, and an off-the-record profile keeps its cookies there: every
        // cookie of the profile goes, without a report.
        m_profile->clearHttpCache();
        const bool hadCookies = !m_cookies.isEmpty();
        // With the list already empty, removal reports that arrive later find no match and start
        // no write.
        m_cookies.clear();
        if (hadCookies)
            Q_EMIT cookiesChanged();
    }
    try {
        m_secrets->remove(m_options.secretKey);
        // If the removal fails, m_saved keeps its content, and a later save without kept cookies
        // tries the removal again.
        m_saved.clear();
    } catch (const SecretStoreError &error) {
        reportStoreFailure("removed", error);
    }
}

bool WebLoginProfile::isKeptDomain(const QString &domain) const
{
    QString host = domain.toLower();
    if (host.startsWith(u'.'))
        host.remove(0, 1);
    const QString kept = m_options.keptDomain.toLower();
    // The dot keeps "notqq.com" from matching "qq.com", while "y.qq.com" does match. An empty kept
    // domain keeps nothing; without that test it would match cookies that have no domain.
    return !kept.isEmpty() && (host == kept || host.endsWith(u'.' + kept));
}

QByteArray WebLoginProfile::encode(const QList<QNetworkCookie> &cookies)
{
    QJsonArray array;
    for (const QNetworkCookie &cookie : cookies)
        array.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<QNetworkCookie> WebLoginProfile::decode(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    QList<QNetworkCookie> cookies;
    if (!document.isArray())
        return cookies;
    for (const QJsonValue &value : document.array()) {
        // A value that is not a string becomes empty text and yields no cookie. Entries without a
        // domain are skipped, since restoring could not tell their host.
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(value.toString().toUtf8());
        if (parsed.size() == 1 && !parsed.front().domain().isEmpty())
            cookies.append(parsed.front());
    }
    return cookies;
}
