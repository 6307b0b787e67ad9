/*
 * Chooses between lyrics from the server and from a local search. In server-first mode the local
 * search runs only when the server has no answer or fails; in shadow mode both run, the local
 * answer is kept if there is one, and the log tells how the two compare. Server failures end up in
 * the log and do not reach the caller.
 */
#include "Recognition/ServerFirstLyricsResolver.h"

#include "OrvaneCore/Support/Log.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace LyricsResolutionModes {

LyricsResolutionMode fromEnvironment(const QHash<QString, QString> &environment)
{
    // Case is ignored but spaces are not: "Server-First" selects the server, while a missing or
    // unknown value means shadow.
    const auto it = environment.constFind(QLatin1String(environmentKey));
    if (it != environment.constEnd() && it->toLower() == u"server-first")
        return LyricsResolutionMode::serverFirst;
    return LyricsResolutionMode::shadow;
}

LyricsResolutionMode fromEnvironment(const QProcessEnvironment &environment)
{
    // Copies just the one variable, so the decision stays in the overload above.
    QHash<QString, QString> values;
    if (environment.contains(QLatin1String(environmentKey)))
        values.insert(QLatin1String(environmentKey), environment.value(QLatin1String(environmentKey)));
    return fromEnvironment(values);
}

} // namespace LyricsResolutionModes

LyricFetchResult ServerFirstLyricsResolver::fetchResult(const ServerLyricsResolution &resolution)
{
    return LyricFetchResult{resolution.lyrics, resolution.source,  resolution.title,
                            resolution.artist, resolution.album, resolution.rulesetVersion};
}

QString ServerFirstLyricsResolver::sourceText(const LyricSourceReference &source)
{
    return toString(source.platform) + u':' + source.songID;
}

QString ServerFirstLyricsResolver::errorTypeName(std::exception_ptr error)
{
    const std::type_info *type = nullptr;
    try {
        // Rethrowing is the way to look inside an exception_ptr; it must not be null here, so
        // callers test it first.
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        // Through the reference, typeid gives the thrown class, not std::exception.
        type = &typeid(exception);
    } catch (...) {
        // Covers thrown types outside std::exception, and works only inside a handler. The type
        // information itself outlives the handler.
        type = abi::__cxa_current_exception_type();
    }
    if (!type)
        return QStringLiteral("Error");
    int status = 0;
    // The demangled text is allocated with malloc, hence std::free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
    // Keeps the part after the last scope: "std::runtime_error" becomes "runtime_error".
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    if (scope >= 0)
        name = name.mid(scope + 2);
    return name;
}

// The task reads the resolver's members after suspending, so the resolver must outlive it;
// enrich() holds its own copy for that.
QCoro::Task<std::optional<LyricFetchResult>> ServerFirstLyricsResolver::resolve(ServerLyricsRequest request,
                                                                               LocalResolve localResolve) const
{
    const QString prefix = QStringLiteral("ServerFirstLyricsResolver: ");
    const auto log = [](const QString &line) { Log::info(lcRecognition, line); };

    if (mode == LyricsResolutionMode::serverFirst) {
        std::exception_ptr failure;
        try {
            const std::optional<ServerLyricsResolution> resolution = co_await serverResolve(std::move(request));
            if (resolution)
                co_return fetchResult(*resolution);
        } catch (...) {
            // co_await is not allowed in a handler, so the error is kept and the local search
            // starts after the block.
            failure = std::current_exception();
        }
        if (failure)
            log(prefix + QStringLiteral("server_unavailable error=") + errorTypeName(failure));
        co_return co_await localResolve();
    }

    // Local runs first, and an exception from it ends the task before the server is asked.
    const std::optional<LyricFetchResult> local = co_await localResolve();
    std::optional<ServerLyricsResolution> resolution;
    std::exception_ptr failure;
    try {
        resolution = co_await serverResolve(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log(prefix + QStringLiteral("shadow_server_unavailable error=") + errorTypeName(failure));
        co_return local;
    }
    if (!resolution) {
        log(prefix + QStringLiteral("shadow_server_unavailable"));
        co_return local;
    }
    const QString versionAndSource = QStringLiteral("rulesetVersion=") + QString::number(resolution->rulesetVersion)
                                     + QStringLiteral(" serverSource=") + sourceText(resolution->source);
    // Even in shadow mode the server's lyrics are used when the local search found none.
    if (!local) {
        log(prefix + QStringLiteral("shadow_server_fallback ") + versionAndSource);
        co_return fetchResult(*resolution);
    }
    // Text and source must both match; local lyrics without a source count as different. Title,
    // artist and album are not compared.
    const bool same = local->lyrics == resolution->lyrics && local->source && *local->source == resolution->source;
    log(prefix + (same ? QStringLiteral("shadow_same ") : QStringLiteral("shadow_diff ")) + versionAndSource
        + QStringLiteral(" localSource=") + (local->source ? sourceText(*local->source) : QString()));
    co_return local;
}
