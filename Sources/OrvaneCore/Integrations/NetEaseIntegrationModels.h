#pragma once

// What travels between the application and the product server for the
// NetEase Cloud Music integration: the link status, the QR authorisation, the
// account's playlists and the like / playlist requests.

#include "OrvaneCore/Integrations/MusicPlatformIntegration.h"

#include <QMetaType>

using NetEaseAuthorizationState = IntegrationAuthorizationState;
using NetEaseLibraryAction = IntegrationLibraryAction;

using NetEaseAuthorizationStatus = IntegrationAuthorizationStatus<NetEaseIntegration>;
using NetEaseAuthorizationStartResponse = IntegrationAuthorizationStartResponse<NetEaseIntegration>;
using NetEaseAuthorizationCheckResponse = IntegrationAuthorizationCheckResponse<NetEaseIntegration>;
using NetEaseAuthorizationStartRequest = IntegrationAuthorizationStartRequest<NetEaseIntegration>;
using NetEaseLikeSongRequest = IntegrationLikeSongRequest<NetEaseIntegration>;
using NetEasePlaylistAddRequest = IntegrationPlaylistAddRequest<NetEaseIntegration>;
using NetEasePlaylistSummary = IntegrationPlaylistSummary<NetEaseIntegration>;
using NetEasePlaylistListResponse = IntegrationPlaylistListResponse<NetEaseIntegration>;
using NetEaseLibraryActionResponse = IntegrationLibraryActionResponse<NetEaseIntegration>;

Q_DECLARE_METATYPE(NetEaseAuthorizationStatus)
