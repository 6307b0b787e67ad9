#pragma once

#include "Recognition/SongRecognitionServicing.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// The credentials of the second catalogue recogniser, read from the process
// environment. The secret is never logged.
struct ACRCloudRecognitionConfiguration
{
    QString accessKey;
    QString accessSecret;
    QString host;

    // The regional identification host used when the environment names none.
    static constexpr const char *defaultHost = "identify-ap-southeast-1.acrcloud.com";

    // Key and secret are required (ACRCLOUD_* first, then the
    // MUSIC_RECOGNITION_ACRCLOUD_* twin; values trimmed, empty ones skipped);
    // the host falls back to the default.
    static std::optional<ACRCloudRecognitionConfiguration> fromEnvironment(const QHash<QString, QString> &environment);
    static std::optional<ACRCloudRecognitionConfiguration> fromEnvironment(const QProcessEnvironment &environment);

    bool operator==(const ACRCloudRecognitionConfiguration &) const = default;

private:
    static std::optional<QString> firstNonEmptyValue(const QHash<QString, QString> &environment, const QStringList &keys);
};

// The second catalogue recogniser. The recognition service keeps one when the
// environment configures it; nothing asks it to match a sample yet.
class ACRCloudAudioMatcher final : public ACRCloudSampleMatching
{
public:
    ACRCloudAudioMatcher(ACRCloudRecognitionConfiguration configuration, std::shared_ptr<QNetworkAccessManager> network);

    // From the process environment, with a manager of the calling thread that
    // follows the desktop's proxy settings; none without credentials.
    static std::shared_ptr<ACRCloudAudioMatcher> liveFromEnvironment();

    const ACRCloudRecognitionConfiguration &configuration() const { return m_configuration; }
    QNetworkAccessManager *network() const { return m_network.get(); }

    // Not supported: throws SongRecognitionError::unavailable.
    QCoro::Task<SongRecognitionResult> match(StreamAudioSample sample, CancellationToken token) override;

private:
    ACRCloudRecognitionConfiguration m_configuration;
    std::shared_ptr<QNetworkAccessManager> m_network;
};
