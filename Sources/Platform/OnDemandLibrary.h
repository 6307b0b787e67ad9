#pragma once

#include <QString>

// Libraries that the program opens only when first needed (Qt WebEngine's
// login pages), and helper programs it starts (the FFmpeg audio decoder):
// large libraries, with long chains of their own, that most runs never use
// and that would otherwise be loaded, relocated and partly paged in at every
// start.
namespace OnDemandLibrary {

// Where such a library or helper is: the lib folder beside the folder of the
// running executable (<prefix>/bin/orvane, <prefix>/lib/<fileName>).
QString path(const QString &fileName);

} // namespace OnDemandLibrary
