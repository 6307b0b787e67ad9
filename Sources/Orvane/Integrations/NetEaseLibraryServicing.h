#pragma once

#include "OrvaneCore/Integrations/NetEaseIntegrationModels.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>
#include <QString>

// The product server's operations on the listener's NetEase Cloud Music
// account, each for one installation (the installation identity's device id)
// and each failing with the product client's BillingClientError; a cancelled
// request ends as its networkError with the cancelled cause. The product
// client is the production implementation.
class NetEaseLibraryServicing
{
public:
    using Token = CancellationToken;

    virtual ~NetEaseLibraryServicing() = default;

    virtual QCoro::Task<NetEaseAuthorizationStatus> fetchNetEaseAuthorizationStatus(QString installationID,
                                                                                    Token cancellation = Token()) = 0;
    virtual QCoro::Task<NetEaseAuthorizationStartResponse> startNetEaseAuthorization(QString installationID,
                                                                                     Token cancellation = Token()) = 0;
    virtual QCoro::Task<NetEaseAuthorizationCheckResponse> checkNetEaseAuthorization(QString installationID,
                                                                                     QString qrKey,
                                                                                     Token cancellation = Token()) = 0;
    virtual QCoro::Task<NetEasePlaylistListResponse> fetchNetEasePlaylists(QString installationID,
                                                                           Token cancellation = Token()) = 0;
    virtual QCoro::Task<NetEaseLibraryActionResponse> addNetEaseSongToRedHeart(QString installationID, QString songID,
                                                                               QString title, QString artist,
                                                                               Token cancellation = Token()) = 0;
    virtual QCoro::Task<NetEaseLibraryActionResponse> addNetEaseSongToPlaylist(QString installationID,
                                                                               QString playlistID, QString songID,
                                                                               QString title, QString artist,
                                                                               Token cancellation = Token()) = 0;
    virtual QCoro::Task<void> logoutNetEase(QString installationID, Token cancellation = Token()) = 0;
};
