#pragma once

#include <QProcessEnvironment>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// Where the danmaku server lives.
//
// The environment variable ORVANE_DANMAKU_SERVER_URL decides, else the
// application's own setting of the same name (the build setting, handed in as
// `bundleInfo`), else the product server's built-in address. Identities travel
// with every request, so a configured value must be https, or http to this
// computer; any unusable value means there is no danmaku service at all.
namespace DanmakuServerConfiguration {

inline constexpr char settingKey[] = "ORVANE_DANMAKU_SERVER_URL";

// The product server's built-in base address (https).
QUrl defaultServerURL();

// The application's settings: {ORVANE_DANMAKU_SERVER_URL: the build setting},
// empty text when the build sets none.
QVariantMap applicationBundleInfo();

// Pure: the address to use, or nothing when the configured value is unusable.
// Only the first configured value (environment first, then a text value of
// the bundle) is considered; one trailing "/" is dropped from it.
std::optional<QUrl> baseURL(const QProcessEnvironment &environment, const QVariantMap &bundleInfo);

} // namespace DanmakuServerConfiguration
