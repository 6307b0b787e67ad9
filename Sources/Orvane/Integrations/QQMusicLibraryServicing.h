/*
 * Declares the coroutine interface through which callers work on a listener's QQ Music account
 * without depending on who carries out the requests. It keeps no state, so whatever ties calls
 * together travels in the arguments: the installation id comes first in each operation and the
 * cancellation token last. The check and the two submit calls also take a qrKey and share one
 * response type, so a caller can handle a polled and a handed-over login result with the same
 * code.
 */
#pragma once

#include "OrvaneCore/Integrations/QQMusicIntegrationModels.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>
#include <QString>

// The QQ Music twin of NetEaseLibraryServicing, with the two hand-overs of
// the QQ Music web login (a browser cookie, an authorisation code). The
// cookie and the code are secrets: they go to the server only.
class QQMusicLibraryServicing
{
public:
    using Token = CancellationToken;

    virtual ~QQMusicLibraryServicing() = default;

    // The strings are taken by value because a coroutine keeps its own copy of such parameters, so
    // the caller's need not outlive a suspension. Default arguments are not inherited by
    // overrides: calls through a derived type see only the defaults declared there.
    virtual QCoro::Task<QQMusicAuthorizationStatus> fetchQQMusicAuthorizationStatus(QString installationID,
                                                                                    Token cancellation = Token()) = 0;
    virtual QCoro::Task<QQMusicAuthorizationStartResponse> startQQMusicAuthorization(QString installationID,
                                                                                     Token cancellation = Token()) = 0;
    virtual QCoro::Task<QQMusicAuthorizationCheckResponse> checkQQMusicAuthorization(QString installationID,
                                                                                     QString qrKey,
                                                                                     Token cancellation = Token()) = 0;
    virtual QCoro::Task<QQMusicAuthorizationCheckResponse> submitQQMusicAuthorizationCookie(
        QString installationID, QString qrKey, QString cookie, Token cancellation = Token()) = 0;
    virtual QCoro::Task<QQMusicAuthorizationCheckResponse> submitQQMusicAuthorizationCode(
        QString installationID, QString qrKey, QString code, QString loginType, Token cancellation = Token()) = 0;
    virtual QCoro::Task<QQMusicPlaylistListResponse> fetchQQMusicPlaylists(QString installationID,
                                                                           Token cancellation = Token()) = 0;
    virtual QCoro::Task<QQMusicLibraryActionResponse> addQQMusicSongToLiked(QString installationID, QString songID,
                                                                            QString title, QString artist,
                                                                            Token cancellation = Token()) = 0;
    // The playlist id comes before the song id; all five are plain QStrings, so the compiler won't
    // notice a swap.
    virtual QCoro::Task<QQMusicLibraryActionResponse> addQQMusicSongToPlaylist(QString installationID,
                                                                               QString playlistID, QString songID,
                                                                               QString title, QString artist,
                                                                               Token cancellation = Token()) = 0;
    // The task carries no value, so a failure can reach the caller only as an exception from
    // co_await.
    virtual QCoro::Task<void> logoutQQMusic(QString installationID, Token cancellation = Token()) = 0;
};
