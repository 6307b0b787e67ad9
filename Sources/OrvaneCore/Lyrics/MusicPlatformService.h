#pragma once

#include "OrvaneCore/Lyrics/ArtistAliasRegistryProviding.h"
#include "OrvaneCore/Lyrics/ArtistAliasRegistrySnapshot.h"
#include "OrvaneCore/Lyrics/MusicPlatformEndpoints.h"
#include "OrvaneCore/Lyrics/MusicPlatformServicing.h"
#include "OrvaneCore/Lyrics/MusicSearchTypes.h"
#include "OrvaneCore/Lyrics/MusicSongResolving.h"
#include "OrvaneCore/Lyrics/SongTextMatcher.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// The framework's one object for every look-up on QQ Music, NetEase Cloud
// Music and the iTunes lookup: lyrics, playback ids, Chinese titles and
// artists, album, artwork and release date, and songs from heard lyric
// snippets.
//
// No look-up fails: a network, status or parsing failure is logged (error
// lines on the category "orvane.lyrics", timing lines through the log
// handler) and gives nothing or an empty list. The service makes no
// cancellation checks of its own.
//
// Threads: requests go through the network manager, so the asynchronous
// look-ups are called on its thread, and the service outlives them (the
// shared one lives as long as the process); the text helpers are pure and the log
// handler may be called from any thread. The alias snapshot is the only
// shared mutable state, read and replaced under its lock.
class MusicPlatformService final : public MusicPlatformServicing,
                                   public NetEaseSongResolving,
                                   public QQMusicSongResolving
{
public:
    using LogHandler = std::function<void(const QString &line)>;
    using TitleAndArtist = std::pair<QString, QString>;

    // Larger answers take the failure path.
    static constexpr qint64 maximumAnswerSize = MusicPlatformRequests::maximumAnswerSize;

    // `network`: absent means a manager of the service's own that follows the
    // system's proxy settings (Http::ProxyPolicy::system). `provider` and `clock` must outlive the
    // service. Construction does no I/O; the alias snapshot starts with the
    // built-in registry.
    MusicPlatformService(QNetworkAccessManager *network, ArtistAliasRegistryProviding &provider,
                         MusicPlatformEndpoints endpoints = MusicPlatformEndpoints::production(),
                         LogHandler logHandler = printingLogHandler(), const Clock &clock = Clock::system());
    ~MusicPlatformService() override;
    MusicPlatformService(const MusicPlatformService &) = delete;
    MusicPlatformService &operator=(const MusicPlatformService &) = delete;

    // The process-wide service, built once on first use with the remote alias
    // provider, the production endpoints and the printing handler; call on
    // the main thread. setShared replaces it.
    static std::shared_ptr<MusicPlatformService> shared();
    static void setShared(std::shared_ptr<MusicPlatformService> service);
    // Writes each line to the log's "orvane.lyrics" category.
    static LogHandler printingLogHandler();

    const MusicPlatformEndpoints &endpoints() const { return m_endpoints; }
    const ArtistAliasRegistrySnapshot &aliasSnapshot() const { return *m_aliasSnapshot; }
    const SongTextMatcher &matcher() const { return m_matcher; }

    // "MusicPlatformService: <stage>耗时: <seconds, three decimals>s" and,
    // with details (even empty ones), ", <details>".
    static QString timingLine(const QString &stage, double elapsedSeconds, const std::optional<QString> &details);

    // --- lyrics ----------------------------------------------------------
    // The best lyrics on either platform: strict matching first, fuzzy when
    // that finds nothing. `source` only for a strict hit.
    QCoro::Task<std::optional<LyricFetchResult>> fetchLyricsResult(QString title, QString artist) override;
    QCoro::Task<std::optional<QString>> fetchLyrics(QString title, QString artist);

    // --- playback ids (the application passes fuzzy) ----------------------
    QCoro::Task<QStringList> findQQMusicIDs(QString title, QString artist, MatchStrictness strictness) override;
    QCoro::Task<QStringList> findQQMusicDesktopPlaybackIDs(QString title, QString artist, MatchStrictness strictness);
    QCoro::Task<QList<MusicPlatformPlaybackMatch>> findQQMusicDesktopPlaybackMatches(QString title, QString artist,
                                                                                     MatchStrictness strictness);
    QCoro::Task<QStringList> findNetEaseIDs(QString title, QString artist, MatchStrictness strictness);
    QCoro::Task<QList<MusicPlatformPlaybackMatch>> findNetEasePlaybackMatches(QString title, QString artist,
                                                                              MatchStrictness strictness) override;

    // --- Chinese metadata and text helpers ---------------------------------
    QString toSimplifiedChinese(const QString &text) const override;
    QString cleanTitle(const QString &title) const override;
    QString cleanAlbum(const QString &album) const override;
    bool isPinyinOrRomanized(const QString &text) const override;
    // The title and artist as the platform lists them, for a song known by a
    // romanised title: the artist's songs, then QQ Music, then NetEase.
    QCoro::Task<std::optional<TitleAndArtist>> fetchChineseMetadata(QString title, QString artist) override;

    // --- song metadata and release date ------------------------------------
    QCoro::Task<std::optional<MusicPlatformResolvedSongMetadata>>
    resolveSongMetadata(QString title, QString artist, std::optional<QString> album,
                        std::optional<QString> appleMusicID) override;
    QCoro::Task<std::optional<Timestamp>> resolveReleaseDate(QString title, QString artist,
                                                             std::optional<QString> album,
                                                             std::optional<QString> appleMusicID);
    // Only for an id of ASCII digits (surrounding white space allowed);
    // anything else gives nothing without a request.
    QCoro::Task<std::optional<Timestamp>> fetchReleaseDateFromiTunes(QString appleMusicID);

    // --- songs from heard lyric snippets -------------------------------------
    QCoro::Task<QList<LyricResolvedSong>> resolveSongsFromLyricSnippets(QList<LyricSnippet> snippets,
                                                                        std::optional<QString> currentStreamTitle);
    QCoro::Task<std::optional<LyricResolvedSong>> resolveSongFromLyricSnippets(QList<LyricSnippet> snippets);
    static QString normalizedLyricSearchText(const QString &text);
    static QString compactLyricQuery(const QString &text);

    // How well a QQ Music title fits the query: 100 equal, 90 equal pinyin,
    // 40 containment, 20 similar pinyin, else 0.
    static int playbackTitleMatchPriority(const QString &queryTitle, const QString &candidateTitle);

    // --- the searches every look-up starts from --------------------------------
    QCoro::Task<QList<MusicSearchCandidate>> searchQQSongs(QString keyword, int limit, int page);
    QCoro::Task<QList<MusicSearchCandidate>> searchNetEaseSongs(QString keyword, int limit);
    // Without accompaniment and instrumental versions.
    QCoro::Task<QList<MusicSearchCandidate>> searchQQSongCandidates(QString keyword, int limit);
    QCoro::Task<QList<MusicSearchCandidate>> searchNetEaseSongCandidates(QString keyword, int limit);

private:
    // One answer of the HTTP layer: a status and body, or a failure text.
    struct Answer
    {
        std::optional<int> status; // absent: no HTTP answer
        QByteArray body;
        std::optional<QString> failure; // transport error, time-out or over the size cap
    };
    QCoro::Task<Answer> load(Http::Request request);

    // Reads a search answer; none for an answer of the wrong shape; throws
    // DecodingError for a body that is not JSON.
    using SearchParser = std::function<std::optional<QList<MusicSearchCandidate>>(const QByteArray &body)>;
    QCoro::Task<QList<MusicSearchCandidate>> search(QString stage, std::optional<Http::Request> request,
                                                    SearchParser parse);

    QCoro::Task<void> refreshArtistAliasRegistry();
    void logTiming(const QString &stage, const Timestamp &start, const std::optional<QString> &details = {}) const;
    // "<stage>失败 - <failure> (耗时: <seconds>s)" on the category and a
    // "结果=失败" timing line.
    void logRequestFailure(const QString &stage, const QString &failure, const Timestamp &start) const;
    void log(const QString &message) const;
    // Trimmed, with line breaks written as "\n" and "\r" so that a value
    // stays on its log line.
    static QString loggable(const QString &text);
    double secondsSince(const Timestamp &start) const;

    // Lyrics.
    QStringList lyricSearchQueries(const QString &title, const QString &artist) const;
    QCoro::Task<std::optional<LyricsSearchHit>> fetchBestLyrics(QString title, QString artist,
                                                                MatchStrictness strictness);
    QCoro::Task<std::optional<QString>> fetchCandidateLyrics(MusicSearchCandidate candidate);
    QCoro::Task<std::optional<QString>> fetchQQLyrics(QString queryItemName, QString value);
    QCoro::Task<std::optional<QString>> fetchNetEaseLyrics(QString id);
    QCoro::Task<std::optional<QString>> fetchLyricText(std::optional<Http::Request> request, QString stage,
                                                       std::function<std::optional<QString>(const QJsonValue &)> read);

    // Playback ids.
    QCoro::Task<QList<MusicPlatformPlaybackMatch>> findQQMusicPlaybackMatches(QString title, QString artist,
                                                                              MatchStrictness strictness,
                                                                              bool usesDesktopPlaybackID);
    static QString playbackResolutionLogDetails(const QString &idMode, const QList<MusicSearchCandidate> &candidates,
                                                const QList<MusicPlatformPlaybackMatch> &matches);

    // Chinese metadata.
    QCoro::Task<std::optional<TitleAndArtist>> fetchChineseMetadataByArtistSearch(QString title, QString artist);
    QCoro::Task<std::optional<TitleAndArtist>> fetchChineseMetadataFromQQ(QString title, QString artist);
    QCoro::Task<std::optional<TitleAndArtist>> fetchChineseMetadataFromNetEase(QString title, QString artist);
    // The first acceptable result, non-derivative versions first; logs
    // `successText` followed by its position.
    std::optional<TitleAndArtist> findBestChineseMatch(const QList<MusicSearchCandidate> &results,
                                                       const QString &title, const QString &artist,
                                                       const QString &successText) const;
    bool isChineseMetadataTitleMatch(const QString &queryTitle, const QString &resultTitle) const;
    bool isChineseMetadataArtistMatch(const QString &queryArtist, const QString &resultArtist) const;

    // Song metadata.
    QCoro::Task<std::optional<MusicPlatformResolvedSongMetadata>>
    resolveSongMetadataFromChinesePlatforms(QString title, QString artist, std::optional<QString> album);

    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    ArtistAliasRegistryProviding *m_provider;
    MusicPlatformEndpoints m_endpoints;
    LogHandler m_logHandler;
    const Clock *m_clock;
    std::shared_ptr<ArtistAliasRegistrySnapshot> m_aliasSnapshot;
    SongTextMatcher m_matcher;
};
