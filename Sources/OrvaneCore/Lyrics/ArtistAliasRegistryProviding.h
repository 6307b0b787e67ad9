#pragma once

#include "OrvaneCore/Lyrics/ArtistAliasRegistry.h"

#include <QCoroTask>

// The source of the artist-alias registry that the music-platform service
// uses. registry() never fails: it always answers with some registry.
class ArtistAliasRegistryProviding
{
public:
    virtual ~ArtistAliasRegistryProviding() = default;
    virtual QCoro::Task<ArtistAliasRegistry> registry() = 0;
};
