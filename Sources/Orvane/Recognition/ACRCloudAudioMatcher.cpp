/*
 * Builds a matcher from credentials in the process environment. liveFromEnvironment() copies the
 * environment into a hash, looks up key, secret and host there, and creates the matcher with its
 * own network manager only if key and secret were both found. match() reports that recognition is
 * unavailable.
 */
#include "Recognition/ACRCloudAudioMatcher.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"
#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Text.h"

#include <QNetworkAccessManager>

std::optional<QString> ACRCloudRecognitionConfiguration::firstNonEmptyValue(const QHash<QString, QString> &environment,
                                                                            const QStringList &keys)
{
    // The order of the keys is their priority. A blank value counts as unset: with "  " under the
    // first key and "abc" under the second, the result is "abc".
    for (const QString &key : keys) {
        const auto it = environment.constFind(key);
        if (it == environment.constEnd())
            continue;
        const QString value = Text::trimmed(*it);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<ACRCloudRecognitionConfiguration>
ACRCloudRecognitionConfiguration::fromEnvironment(const QHash<QString, QString> &environment)
{
    const auto accessKey = firstNonEmptyValue(
        environment, {QStringLiteral("ACRCLOUD_ACCESS_KEY"), QStringLiteral("MUSIC_RECOGNITION_ACRCLOUD_ACCESS_KEY")});
    if (!accessKey)
        return std::nullopt;
    // Each value is looked up on its own, so the key may come from one family of names and the
    // secret from the other.
    const auto accessSecret = firstNonEmptyValue(
        environment, {QStringLiteral("ACRCLOUD_ACCESS_SECRET"), QStringLiteral("MUSIC_RECOGNITION_ACRCLOUD_ACCESS_SECRET")});
    if (!accessSecret)
        return std::nullopt;
    const auto host = firstNonEmptyValue(
        environment, {QStringLiteral("ACRCLOUD_HOST"), QStringLiteral("MUSIC_RECOGNITION_ACRCLOUD_HOST")});
    return ACRCloudRecognitionConfiguration{*accessKey, *accessSecret, host.value_or(QLatin1String(defaultHost))};
}

std::optional<ACRCloudRecognitionConfiguration>
ACRCloudRecognitionConfiguration::fromEnvironment(const QProcessEnvironment &environment)
{
    // Copied into a hash so that both overloads follow the same lookup rules.
    QHash<QString, QString> values;
    for (const QString &key : environment.keys())
        values.insert(key, environment.value(key));
    return fromEnvironment(values);
}

ACRCloudAudioMatcher::ACRCloudAudioMatcher(ACRCloudRecognitionConfiguration configuration,
                                           std::shared_ptr<QNetworkAccessManager> network)
    : m_configuration(std::move(configuration))
    , m_network(std::move(network))
{
}

std::shared_ptr<ACRCloudAudioMatcher> ACRCloudAudioMatcher::liveFromEnvironment()
{
    auto configuration = ACRCloudRecognitionConfiguration::fromEnvironment(QProcessEnvironment::systemEnvironment());
    if (!configuration)
        return nullptr;
    return std::make_shared<ACRCloudAudioMatcher>(
        std::move(*configuration), std::shared_ptr<QNetworkAccessManager>(Http::makeNetworkAccessManager(Http::ProxyPolicy::system)));
}

QCoro::Task<SongRecognitionResult> ACRCloudAudioMatcher::match(StreamAudioSample, CancellationToken)
{
    throw SongRecognitionError::unavailable(QStringLiteral("ACRCloud 识别尚未接入"));
    // Never reached, but it makes this function a coroutine: the exception is kept in the task and
    // thrown where the caller awaits it, not out of the call itself.
    co_return SongRecognitionResult();
}
