#pragma once

#include <QString>

// Where the application keeps its files (XDG base directories).
namespace AppFolders {

QString applicationSupport(); // $XDG_DATA_HOME/Orvane
QString caches();             // $XDG_CACHE_HOME/fm.orvane
QString logs();               // $XDG_STATE_HOME/Orvane
QString configuration();      // $XDG_CONFIG_HOME/Orvane
QString runtime();            // $XDG_RUNTIME_DIR, else a private folder in the temp folder

// A path as the listener reads it: inside the home folder as "~/…".
QString displayPath(const QString &path);

} // namespace AppFolders
