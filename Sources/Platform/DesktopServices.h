#pragma once

#include <QUrl>

// Hands addresses to the desktop: the listener's browser for web links.
// Views reach it through this interface so that tests can put a recorder in
// its place.
class DesktopServices
{
public:
    virtual ~DesktopServices();

    // Opens an http or https link with the desktop's default handler. Any
    // other address is refused without reaching the desktop. True when the
    // desktop accepted the link.
    virtual bool openWebLink(const QUrl &url) = 0;

    // Whether an address from outside may be opened or drawn as a link: a
    // valid http or https address with a host.
    static bool isWebLink(const QUrl &url);
};

// The desktop's own handlers (QDesktopServices).
class SystemDesktopServices final : public DesktopServices
{
public:
    bool openWebLink(const QUrl &url) override;
};
