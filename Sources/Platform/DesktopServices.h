#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Hands addresses to the desktop: the listener's browser for web links, the
// music clients' own link schemes to the application registered for them.
// Views reach it through this interface so that tests can put a recorder in
// its place.
//
// Links to desktop applications are handled as the exact text they were
// built as, never through QUrl: QUrl rewrites or refuses some of them (the
// NetEase client's "orpheus://" followed by Base64, QQ Music's
// "qqmusicmac://cmd_count==1&&..." commands).
class DesktopServices
{
public:
    virtual ~DesktopServices();

    // Opens an http or https link with the desktop's default handler. Any
    // other address is refused without reaching the desktop. True when the
    // desktop accepted the link.
    virtual bool openWebLink(const QUrl &url) = 0;

    // Whether opening `link` would reach an application: false without a
    // scheme; true for http and https without asking the desktop; otherwise
    // true when the music client named by `bundleID` is installed, whatever
    // the scheme, else when some application handles the link's scheme.
    // Launches nothing.
    virtual bool canOpen(const QString &link, const QString &bundleID) = 0;
    // Opens `link` exactly as given: http and https in the browser, the
    // music clients' schemes ("music", "orpheus", "qqmusicmac") and "mailto"
    // (the login sheet's help) with the application registered for the
    // scheme. Every other scheme is refused.
    // True when the desktop accepted the link.
    virtual bool open(const QString &link) = 0;
    // Whether the music client named by `bundleID` runs now (a process with
    // the client's executable name). False for a client without a Linux
    // executable.
    virtual bool isApplicationRunning(const QString &bundleID) = 0;

    // Whether an address from outside may be opened or drawn as a link: a
    // valid http or https address with a host.
    static bool isWebLink(const QUrl &url);
    // The scheme of a link text, lower-cased; none when the text does not
    // start with a scheme followed by ":".
    static std::optional<QString> linkScheme(QStringView link);
    // Whether open() may hand a link of this lower-cased scheme to the
    // desktop.
    static bool isOpenableScheme(const QString &scheme);
};

// How the music clients that a recognised song can be opened in are known on
// this desktop: the desktop-entry id of the Linux client and the name of its
// executable (absent when the client has no Linux version).
struct DesktopMusicClient
{
    QStringView bundleID;
    std::optional<QStringView> desktopID;
    std::optional<QStringView> executableName;

    static std::optional<DesktopMusicClient> forBundleID(QStringView bundleID);
};

// The desktop's own handlers: QDesktopServices for web links, GIO's scheme
// handlers and desktop entries for the music clients, /proc for running
// processes.
class SystemDesktopServices final : public DesktopServices
{
public:
    bool openWebLink(const QUrl &url) override;
    bool canOpen(const QString &link, const QString &bundleID) override;
    bool open(const QString &link) override;
    bool isApplicationRunning(const QString &bundleID) override;
};
