#pragma once

// What the central state shows of the NetEase Cloud Music and QQ Music
// integrations, and what it keeps while an authorisation runs: prompts,
// issues, result notices, playlist pickers, the song an action is about, the
// action that waits for a link, and the two time-out errors of the library
// actions.

#include "OrvaneCore/Integrations/NetEaseIntegrationModels.h"
#include "OrvaneCore/Integrations/QQMusicIntegrationModels.h"
#include "OrvaneCore/Integrations/QQMusicWebLogin.h"
#include "OrvaneCore/Support/Errors.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <optional>
#include <variant>

// A NetEase Cloud Music link waiting for the listener to scan its QR code.
// A new QR session is a new prompt, even for the same installation.
struct NetEaseAuthorizationPrompt
{
    QString installationID;
    QString qrKey;
    std::optional<QString> qrImage; // Base64 text, possibly a data URL
    std::optional<QUrl> appAuthorizationURL;
    QString message;

    // installationID + "::" + qrKey
    QString id() const { return installationID + QStringLiteral("::") + qrKey; }
    bool operator==(const NetEaseAuthorizationPrompt &) const = default;
};

// The QQ Music twin, with the authorisation page of the start answer.
struct QQMusicAuthorizationPrompt
{
    QString installationID;
    QString qrKey;
    std::optional<QString> qrImage;
    std::optional<QUrl> authorizationURL;
    std::optional<QUrl> appAuthorizationURL;
    QString message;

    QString id() const { return installationID + QStringLiteral("::") + qrKey; }
    bool operator==(const QQMusicAuthorizationPrompt &) const = default;
};

// An integration error to show once; the same text made again is a new issue.
template<typename Platform>
struct IntegrationIssue
{
    QUuid id;
    QString message;

    static IntegrationIssue make(QString message) { return {QUuid::createUuid(), std::move(message)}; }
    bool operator==(const IntegrationIssue &) const = default;
};
using NetEaseIntegrationIssue = IntegrationIssue<NetEaseIntegration>;
using QQMusicIntegrationIssue = IntegrationIssue<QQMusicIntegration>;

// The titled outcome of a library action (or of a link made or removed).
struct MusicLibraryActionResultNotice
{
    QUuid id;
    QString title; // "网易云音乐" or "QQ 音乐"
    QString message;

    static MusicLibraryActionResultNotice make(QString title, QString message)
    {
        return {QUuid::createUuid(), std::move(title), std::move(message)};
    }
    bool operator==(const MusicLibraryActionResultNotice &) const = default;
};

// The playlist picker of one recognised song.
template<typename Platform>
struct IntegrationPlaylistPickerState
{
    QString title;
    QString artist;
    std::optional<QString> songID;         // trimmed; none: searched at add time
    std::optional<QString> installationID; // the installation the playlists were loaded for
    QList<IntegrationPlaylistSummary<Platform>> playlists; // writable ones, in server order
    bool isLoading = false;
    std::optional<QString> errorMessage;

    bool operator==(const IntegrationPlaylistPickerState &) const = default;
};
using NetEasePlaylistPickerState = IntegrationPlaylistPickerState<NetEaseIntegration>;
using QQMusicPlaylistPickerState = IntegrationPlaylistPickerState<QQMusicIntegration>;

// The song an action is about.
template<typename Platform>
struct RecognizedSongTarget
{
    QString title;
    QString artist;
    std::optional<QString> songID; // trimmed, never empty

    bool operator==(const RecognizedSongTarget &) const = default;
};
using NetEaseRecognizedSongTarget = RecognizedSongTarget<NetEaseIntegration>;
using QQMusicRecognizedSongTarget = RecognizedSongTarget<QQMusicIntegration>;

// The library actions, kept while an authorisation runs and carried out after.
namespace NetEaseLibraryActions {
struct RedHeart
{
    QString songID;
    QString title;
    QString artist;
    bool operator==(const RedHeart &) const = default;
};
struct RecognizedRedHeart
{
    NetEaseRecognizedSongTarget target;
    bool operator==(const RecognizedRedHeart &) const = default;
};
struct PlaylistSelection
{
    NetEaseRecognizedSongTarget target;
    bool forceRefresh = false;
    bool operator==(const PlaylistSelection &) const = default;
};
struct SelectedPlaylist
{
    NetEasePlaylistSummary playlist;
    NetEaseRecognizedSongTarget target;
    bool operator==(const SelectedPlaylist &) const = default;
};
} // namespace NetEaseLibraryActions

using PendingNetEaseLibraryAction =
    std::variant<NetEaseLibraryActions::RedHeart, NetEaseLibraryActions::RecognizedRedHeart,
                 NetEaseLibraryActions::PlaylistSelection, NetEaseLibraryActions::SelectedPlaylist>;

namespace QQMusicLibraryActions {
struct Liked
{
    QString songID;
    QString title;
    QString artist;
    bool operator==(const Liked &) const = default;
};
struct RecognizedLiked
{
    QQMusicRecognizedSongTarget target;
    bool operator==(const RecognizedLiked &) const = default;
};
struct PlaylistSelection
{
    QQMusicRecognizedSongTarget target;
    bool forceRefresh = false;
    bool operator==(const PlaylistSelection &) const = default;
};
struct SelectedPlaylist
{
    QQMusicPlaylistSummary playlist;
    QQMusicRecognizedSongTarget target;
    bool operator==(const SelectedPlaylist &) const = default;
};
} // namespace QQMusicLibraryActions

using PendingQQMusicLibraryAction =
    std::variant<QQMusicLibraryActions::Liked, QQMusicLibraryActions::RecognizedLiked,
                 QQMusicLibraryActions::PlaylistSelection, QQMusicLibraryActions::SelectedPlaylist>;

// A library action outlived its time-out.
class NetEaseLibraryActionTimeoutError : public OrvaneError
{
public:
    QString description() const override; // "网易云音乐响应超时，请稍后再试"
};

class QQMusicLibraryActionTimeoutError : public OrvaneError
{
public:
    QString description() const override; // "QQ 音乐响应超时，请稍后再试"
};

// Whether a failed request was only cancelled: a CancellationError, or the
// product client's networkError whose cause is a cancellation.
bool isMusicServiceRequestCancellation(const std::exception_ptr &error);

Q_DECLARE_METATYPE(NetEaseAuthorizationPrompt)
Q_DECLARE_METATYPE(QQMusicAuthorizationPrompt)
Q_DECLARE_METATYPE(MusicLibraryActionResultNotice)
