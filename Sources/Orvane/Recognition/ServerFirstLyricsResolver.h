#pragma once

#include "Billing/ServerLyricsResolution.h"

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"

#include <QCoroTask>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

// Which answer the recognition's lyrics come from: the platform look-up, with
// the product server only compared (shadow), or the product server first.
enum class LyricsResolutionMode { shadow, serverFirst };

namespace LyricsResolutionModes {

constexpr const char *environmentKey = "ORVANE_LYRICS_RESOLUTION_MODE";

// serverFirst exactly when the variable, lower-cased, is "server-first".
LyricsResolutionMode fromEnvironment(const QHash<QString, QString> &environment);
LyricsResolutionMode fromEnvironment(const QProcessEnvironment &environment);

} // namespace LyricsResolutionModes

// Chooses between the product server's lyric resolution and the local
// platform look-up. Holds no state; runs within the caller's task and awaits
// the two look-ups one after the other. Never fails.
struct ServerFirstLyricsResolver
{
    // The server's answer: none when it matched nothing; throws when the
    // request failed or the answer was incomplete.
    using ServerResolve = std::function<QCoro::Task<std::optional<ServerLyricsResolution>>(ServerLyricsRequest)>;
    // The platform look-up; never fails.
    using LocalResolve = std::function<QCoro::Task<std::optional<LyricFetchResult>>()>;

    LyricsResolutionMode mode = LyricsResolutionMode::shadow;
    ServerResolve serverResolve;

    QCoro::Task<std::optional<LyricFetchResult>> resolve(ServerLyricsRequest request, LocalResolve localResolve) const;

    // The server's resolution as lyrics found for the song.
    static LyricFetchResult fetchResult(const ServerLyricsResolution &resolution);
    // "qq:<id>" or "netease:<id>".
    static QString sourceText(const LyricSourceReference &source);
    // The class name of a thrown error, without namespaces ("BillingClientError").
    static QString errorTypeName(std::exception_ptr error);
};
