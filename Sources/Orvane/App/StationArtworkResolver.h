#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

// Turns a station's artwork reference into an image source for the views.
//
// "bundle://<name>" names one of the covers that ship with the application;
// only the names of the bundled covers are accepted, so a reference from
// outside can never pick another resource or a local file. An http or https
// address is a remote image. Anything else has no image (the view then draws
// its placeholder).
class StationArtworkResolver
{
public:
    // The folder of the bundled covers among the application's resources.
    static QString coversFolder();
    // The names of the bundled covers (file names without ".svg").
    static const QSet<QString> &bundledCoverNames();

    // The image to show for the reference; an empty URL when there is none.
    static QUrl resolve(const QString &reference);
};
