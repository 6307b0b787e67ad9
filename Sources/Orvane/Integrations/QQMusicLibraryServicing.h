#pragma once

#include "OrvaneCore/Integrations/QQMusicIntegrationModels.h"

#include <QCoroTask>
#include <QString>

// The QQ Music twin of NetEaseLibraryServicing, with the two hand-overs of
// the QQ Music web login (a browser cookie, an authorisation code).
class QQMusicLibraryServicing
{
public:
    virtual ~QQMusicLibraryServicing() = default;

    virtual QCoro::Task<QQMusicAuthorizationStatus> fetchQQMusicAuthorizationStatus(QString installationID) = 0;
    virtual QCoro::Task<QQMusicAuthorizationStartResponse> startQQMusicAuthorization(QString installationID) = 0;
    virtual QCoro::Task<QQMusicAuthorizationCheckResponse> checkQQMusicAuthorization(QString installationID,
                                                                                   QString qrKey) = 0;
    virtual QCoro::Task<QQMusicAuthorizationCheckResponse> submitQQMusicAuthorizationCookie(QString installationID,
                                                                                          QString qrKey,
                                                                                          QString cookie) = 0;
    virtual QCoro::Task<QQMusicAuthorizationCheckResponse> submitQQMusicAuthorizationCode(QString installationID,
                                                                                        QString qrKey, QString code,
                                                                                        QString loginType) = 0;
    virtual QCoro::Task<QQMusicPlaylistListResponse> fetchQQMusicPlaylists(QString installationID) = 0;
    virtual QCoro::Task<QQMusicLibraryActionResponse> addQQMusicSongToLiked(QString installationID, QString songID,
                                                                          QString title, QString artist) = 0;
    virtual QCoro::Task<QQMusicLibraryActionResponse> addQQMusicSongToPlaylist(QString installationID,
                                                                             QString playlistID, QString songID,
                                                                             QString title, QString artist) = 0;
    virtual QCoro::Task<void> logoutQQMusic(QString installationID) = 0;
};
