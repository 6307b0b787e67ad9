#pragma once

#include "Billing/AILyricsRecognitionResponse.h"
#include "Billing/BillingClientError.h"
#include "Billing/BillingIdentity.h"
#include "Billing/ServerLyricsResolution.h"
#include "Integrations/NetEaseLibraryServicing.h"
#include "Integrations/QQMusicLibraryServicing.h"
#include "OrvaneCore/Billing/SongInsightResponse.h"
#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// The client of the product server's own HTTP API: lyric resolution, metadata
// reconciliation, song insights and their feedback, recognition by sung
// lyrics, and the integration endpoints through which the server acts on the
// listener's NetEase Cloud Music and QQ Music accounts
// (BillingClientIntegrations.cpp).
//
// Every operation sends exactly one request and never retries; repeated
// attempts belong to the callers. Failures are BillingClientError, except that
// a successful answer that does not decode throws the decoder's own
// DecodingError. Requests carry no cookies, bypass the system's proxy and
// follow redirects within the server's own origin only. The client must
// outlive the operations it runs.
class BillingClient final : public NetEaseLibraryServicing, public QQMusicLibraryServicing
{
public:
    using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
    using Token = CancellationToken;

    static constexpr std::chrono::milliseconds defaultTimeout{60'000};
    // Larger answers are cut off and fail.
    static constexpr qint64 maximumResponseBytes = 16 * 1024 * 1024;

    // One request as the transport sends it.
    struct Request
    {
        QByteArray method = QByteArrayLiteral("GET");
        QUrl url;
        HeaderList headers;
        QByteArray body;
        // The whole exchange, from sending to the last byte of the answer.
        std::chrono::milliseconds timeout = defaultTimeout;
    };

    // The canonical names of a recognised song and where its lyrics live.
    struct ReconciledRecognitionMetadata
    {
        QString title;
        QString artist;
        LyricSourceReference lyricSource;

        bool operator==(const ReconciledRecognitionMetadata &) const = default;
    };

    // A recording to recognise by its sung lyrics.
    struct AILyricsUpload
    {
        QByteArray wavData; // the first seconds of the sample as WAV
        BillingIdentity identity;
        // The account session token when one is stored; a blank one counts as none.
        std::optional<QString> sessionToken;
    };

    // `baseURL` must pass ProductServerAddress (https, or http to a loopback
    // address); std::invalid_argument otherwise. Without a session the client
    // makes its own (makeSession); an injected one must outlive the client.
    explicit BillingClient(QUrl baseURL, QNetworkAccessManager *session = nullptr);
    ~BillingClient() override;
    BillingClient(const BillingClient &) = delete;
    BillingClient &operator=(const BillingClient &) = delete;

    // A network access manager that ignores the system's proxy settings.
    static std::unique_ptr<QNetworkAccessManager> makeSession();

    QUrl baseURL() const { return m_baseURL; }
    // The base URL with `path` appended as text.
    QUrl endpointURL(const QString &path) const;

    // Sends one request and answers the body of a 2xx answer.
    QCoro::Task<QByteArray> perform(Request request, CancellationToken cancellation = CancellationToken()) const;

    // POST "v1/lyrics/resolve". Nothing unless the server matched; a claimed
    // match without its data is invalidResponse.
    QCoro::Task<std::optional<ServerLyricsResolution>> resolveLyrics(
        ServerLyricsRequest request, CancellationToken cancellation = CancellationToken()) const;

    // POST "recognition/metadata/reconcile". Nothing unless the server
    // matched the song to a QQ Music or NetEase Cloud Music song.
    QCoro::Task<std::optional<ReconciledRecognitionMetadata>> reconcileRecognitionMetadata(
        QString appUserID, QString deviceID, QString title, QString artist,
        CancellationToken cancellation = CancellationToken()) const;

    // GET "song-insights". The answer is handed back whatever its status.
    QCoro::Task<SongInsightResponse> fetchSongInsight(
        QString appUserID, QString deviceID, std::optional<QString> trackID, QString title, QString artist,
        std::optional<QString> album, std::optional<double> duration, std::optional<LyricSourceReference> lyricSource,
        bool retry, CancellationToken cancellation = CancellationToken()) const;

    // POST "song-insights/feedback".
    QCoro::Task<void> submitFeedback(QString cacheKey, QString feedbackType, std::optional<QString> description,
                                     std::optional<QString> contact,
                                     CancellationToken cancellation = CancellationToken()) const;

    // POST "v1/recognition/ai". Accepts only answers of schema 1 made by the
    // "lyrics_asr" method, whatever their status.
    QCoro::Task<AILyricsRecognitionResponse> recognizeAILyrics(
        AILyricsUpload upload, CancellationToken cancellation = CancellationToken()) const;
    static constexpr std::chrono::milliseconds aiLyricsRecognitionTimeout{45'000};
    // Tests shorten the upload's time-out.
    void setAILyricsRecognitionTimeout(std::chrono::milliseconds timeout) { m_aiLyricsRecognitionTimeout = timeout; }

    // --- music-platform integrations -------------------------------------------
    // GETs send "installation_id" (and the QR key as "key") in the query;
    // POSTs a JSON body. All keep the default time-out.

    QCoro::Task<NetEaseAuthorizationStatus> fetchNetEaseAuthorizationStatus(QString installationID,
                                                                            Token cancellation = Token()) override;
    QCoro::Task<NetEaseAuthorizationStartResponse> startNetEaseAuthorization(QString installationID,
                                                                             Token cancellation = Token()) override;
    QCoro::Task<NetEaseAuthorizationCheckResponse> checkNetEaseAuthorization(QString installationID, QString qrKey,
                                                                             Token cancellation = Token()) override;
    QCoro::Task<NetEasePlaylistListResponse> fetchNetEasePlaylists(QString installationID,
                                                                   Token cancellation = Token()) override;
    QCoro::Task<NetEaseLibraryActionResponse> addNetEaseSongToRedHeart(QString installationID, QString songID,
                                                                       QString title, QString artist,
                                                                       Token cancellation = Token()) override;
    QCoro::Task<NetEaseLibraryActionResponse> addNetEaseSongToPlaylist(QString installationID, QString playlistID,
                                                                       QString songID, QString title, QString artist,
                                                                       Token cancellation = Token()) override;
    // Any 2xx answer counts; its body is not read.
    QCoro::Task<void> logoutNetEase(QString installationID, Token cancellation = Token()) override;

    QCoro::Task<QQMusicAuthorizationStatus> fetchQQMusicAuthorizationStatus(QString installationID,
                                                                            Token cancellation = Token()) override;
    QCoro::Task<QQMusicAuthorizationStartResponse> startQQMusicAuthorization(QString installationID,
                                                                             Token cancellation = Token()) override;
    QCoro::Task<QQMusicAuthorizationCheckResponse> checkQQMusicAuthorization(QString installationID, QString qrKey,
                                                                             Token cancellation = Token()) override;
    QCoro::Task<QQMusicAuthorizationCheckResponse> submitQQMusicAuthorizationCookie(
        QString installationID, QString qrKey, QString cookie, Token cancellation = Token()) override;
    // Sends no browser cookie.
    QCoro::Task<QQMusicAuthorizationCheckResponse> submitQQMusicAuthorizationCode(
        QString installationID, QString qrKey, QString code, QString loginType, Token cancellation = Token()) override;
    QCoro::Task<QQMusicPlaylistListResponse> fetchQQMusicPlaylists(QString installationID,
                                                                   Token cancellation = Token()) override;
    QCoro::Task<QQMusicLibraryActionResponse> addQQMusicSongToLiked(QString installationID, QString songID,
                                                                    QString title, QString artist,
                                                                    Token cancellation = Token()) override;
    QCoro::Task<QQMusicLibraryActionResponse> addQQMusicSongToPlaylist(QString installationID, QString playlistID,
                                                                       QString songID, QString title, QString artist,
                                                                       Token cancellation = Token()) override;
    QCoro::Task<void> logoutQQMusic(QString installationID, Token cancellation = Token()) override;

private:
    using QueryItems = QList<std::pair<QString, QString>>;

    // A GET of `path` with the items in this order, each value percent-encoded.
    Request getRequest(const QString &path, const QueryItems &query, std::chrono::milliseconds timeout) const;
    Request jsonPost(const QString &path, const QByteArray &body, std::chrono::milliseconds timeout) const;

    // The integration endpoints, once for both platforms
    // (BillingClientIntegrations.cpp).
    template<typename Platform>
    QCoro::Task<IntegrationAuthorizationStatus<Platform>> authorizationStatus(QString installationID,
                                                                             Token cancellation);
    template<typename Platform>
    QCoro::Task<IntegrationAuthorizationStartResponse<Platform>> startAuthorization(QString installationID,
                                                                                    Token cancellation);
    template<typename Platform>
    QCoro::Task<IntegrationAuthorizationCheckResponse<Platform>> checkAuthorization(QString installationID,
                                                                                    QString qrKey, Token cancellation);
    template<typename Platform>
    QCoro::Task<IntegrationPlaylistListResponse<Platform>> playlists(QString installationID, Token cancellation);
    template<typename Platform>
    QCoro::Task<IntegrationLibraryActionResponse<Platform>> like(IntegrationLikeSongRequest<Platform> request,
                                                                 Token cancellation);
    template<typename Platform>
    QCoro::Task<IntegrationLibraryActionResponse<Platform>> addToPlaylist(
        IntegrationPlaylistAddRequest<Platform> request, Token cancellation);
    template<typename Platform>
    QCoro::Task<void> logout(QString installationID, Token cancellation);
    // A GET with `query`, or a POST of `body`, to
    // "integrations/<provider>/<endpoint>" with the default time-out.
    template<typename Platform>
    QCoro::Task<QByteArray> integrationGet(const QString &endpoint, const QueryItems &query, Token cancellation) const;
    template<typename Platform>
    QCoro::Task<QByteArray> integrationPost(const QString &endpoint, const QJsonObject &body,
                                            Token cancellation) const;

    QUrl m_baseURL;
    std::shared_ptr<QNetworkAccessManager> m_session;
    std::chrono::milliseconds m_aiLyricsRecognitionTimeout = aiLyricsRecognitionTimeout;
};
