/*
 * Decides which addresses may leave the program and passes the accepted ones to the desktop. Link
 * text is first reduced to a lower-cased scheme; http and https then go through QUrl and
 * QDesktopServices, while the other accepted schemes reach GIO as unparsed text. A small table
 * ties each music client's bundle identifier to its desktop entry and executable name, which the
 * installed and running checks look up. No state is kept between calls, so installed applications
 * and processes are looked up afresh.
 */
#include "Platform/DesktopServices.h"

#include "OrvaneCore/Support/Log.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// The music clients by the identifiers the recognised-song actions use.
constexpr std::array<DesktopMusicClient, 3> musicClients{{
    {u"com.apple.Music", std::nullopt, std::nullopt},
    {u"com.netease.163music", u"netease-cloud-music.desktop", u"netease-cloud-music"},
    {u"com.tencent.QQMusicMac", u"qqmusic.desktop", u"qqmusic"},
}};

// The schemes of the links the recognised-song actions build for the music
// clients.
constexpr std::array<QStringView, 3> musicClientSchemes{u"music", u"orpheus", u"qqmusicmac"};

// Compares case-sensitively, so callers pass a scheme that linkScheme() has already lower-cased.
bool isWebScheme(QStringView scheme)
{
    return scheme == u"http" || scheme == u"https";
}

// Deleter that gives back one reference. unique_ptr skips it for null, so a failed GIO lookup can
// be wrapped directly.
struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree
{
    void operator()(GError *error) const { g_error_free(error); }
};

// The last path component of a process's command or executable.
QString baseName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Compares whole base names, so "/opt/qqmusic/qqmusic" matches "qqmusic" but "qqmusic-helper" does
// not. A process that exits during the check makes both reads come back empty and counts as no
// match.
bool processHasExecutableName(const QString &processFolder, const QString &name)
{
    QFile commandLine(processFolder + QStringLiteral("/cmdline"));
    if (commandLine.open(QIODevice::ReadOnly)) {
        // The kernel separates arguments with NUL bytes, and only the first is needed, so a
        // bounded read is enough.
        const QByteArray arguments = commandLine.read(4096);
        const qsizetype end = arguments.indexOf('\0');
        if (baseName(QString::fromLocal8Bit(end < 0 ? arguments : arguments.left(end))) == name)
            return true;
    }
    // The executable itself, for a client started under another argv[0].
    const QString executable = QFileInfo(processFolder + QStringLiteral("/exe")).symLinkTarget();
    return !executable.isEmpty() && baseName(executable) == name;
}

} // namespace

DesktopServices::~DesktopServices() = default;

bool DesktopServices::isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http"));
}

std::optional<QString> DesktopServices::linkScheme(QStringView link)
{
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
    const auto isAsciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (link.isEmpty() || !isAsciiLetter(link.front()))
        return std::nullopt;
    for (qsizetype i = 1; i < link.size(); ++i) {
        const QChar c = link[i];
        if (c == u':')
            return link.left(i).toString().toLower();
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }
    return std::nullopt;
}

bool DesktopServices::isOpenableScheme(const QString &scheme)
{
    return isWebScheme(scheme) || scheme == u"mailto"
           || std::find(musicClientSchemes.begin(), musicClientSchemes.end(), scheme) != musicClientSchemes.end();
}

std::optional<DesktopMusicClient> DesktopMusicClient::forBundleID(QStringView bundleID)
{
    for (const DesktopMusicClient &client : musicClients) {
        // The returned copy holds views of string literals, so it stays valid for the life of the
        // program.
        if (client.bundleID == bundleID)
            return client;
    }
    return std::nullopt;
}

bool SystemDesktopServices::openWebLink(const QUrl &url)
{
    if (!isWebLink(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool SystemDesktopServices::canOpen(const QString &link, const QString &bundleID)
{
    const std::optional<QString> scheme = linkScheme(link);
    if (!scheme)
        return false;
    if (isWebScheme(*scheme))
        return true;
    // A client without a desktop entry, such as "com.apple.Music", falls through to the lookup by
    // scheme.
    if (const auto client = DesktopMusicClient::forBundleID(bundleID); client && client->desktopID) {
        const QByteArray desktopID = client->desktopID->toUtf8();
        if (GObjectPtr<GDesktopAppInfo>(g_desktop_app_info_new(desktopID.constData())))
            return true;
    }
    const QByteArray schemeBytes = scheme->toUtf8();
    return GObjectPtr<GAppInfo>(g_app_info_get_default_for_uri_scheme(schemeBytes.constData())) != nullptr;
}

bool SystemDesktopServices::open(const QString &link)
{
    const std::optional<QString> scheme = linkScheme(link);
    if (!scheme || !isOpenableScheme(*scheme)) {
        qCInfo(lcApp) << "DesktopServices: refused a link of scheme" << scheme.value_or(QString());
        return false;
    }
    // Strict parsing leaves a malformed address as an invalid QUrl, which openWebLink() then
    // refuses.
    if (isWebScheme(*scheme))
        return openWebLink(QUrl(link, QUrl::StrictMode));

    // The exact text to the scheme's registered application; GIO starts it
    // directly with the link as one argument.
    const QByteArray uri = link.toUtf8();
    GError *rawError = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &rawError);
    // Takes ownership only after the call, because GIO writes the error through the raw pointer.
    // It stays null on success.
    const std::unique_ptr<GError, GErrorFree> error(rawError);
    if (!launched)
        qCInfo(lcApp) << "DesktopServices: no application opened a" << *scheme << "link:"
                           << (error ? QString::fromUtf8(error->message) : QString());
    return launched;
}

bool SystemDesktopServices::isApplicationRunning(const QString &bundleID)
{
    const auto client = DesktopMusicClient::forBundleID(bundleID);
    if (!client || !client->executableName)
        return false;
    const QString name = client->executableName->toString();
    const QDir processes(QStringLiteral("/proc"));
    const QStringList entries = processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isProcess = false;
        // Process folders in /proc are named by number; entries such as "sys" fail the conversion
        // and are passed over.
        entry.toLongLong(&isProcess);
        if (isProcess && processHasExecutableName(processes.filePath(entry), name))
            return true;
    }
    return false;
}
