/*
 * Defines the logging category once; the header only declares it.
 */
#include "OrvaneCore/Lyrics/MusicPlatformLog.h"

Q_LOGGING_CATEGORY(lcMusicPlatformService, "MusicPlatformService")
