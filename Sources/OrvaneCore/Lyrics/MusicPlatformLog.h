#pragma once

#include <QLoggingCategory>

// The music-platform look-ups' category of the system log.
Q_DECLARE_LOGGING_CATEGORY(lcMusicPlatformService)
