#pragma once

// The product server's lyric resolution, in the shapes in which it travels.
// Keys equal the field names.

#include "OrvaneCore/Lyrics/MusicPlatformTypes.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the client asks: the recognised song and the lyric source it knows.
struct ServerLyricsRequest
{
    qint64 schemaVersion = 1;
    QString title;
    QString artist;
    QString album;      // empty when unknown
    QString qqMusicID;  // the QQ Music song ID of a known source, else empty
    QString netEaseID;  // the NetEase Cloud Music song ID of a known source, else empty
    QString clientPlatform;

    // Every field is always written.
    QJsonObject toJson() const;

    bool operator==(const ServerLyricsRequest &) const = default;
};

// A lyric the server matched to the song.
struct ServerLyricsResolution
{
    qint64 schemaVersion = 1;
    qint64 rulesetVersion = 0;
    QString title;
    QString artist;
    QString album;
    QString lyrics;
    LyricSourceReference source;
    double confidence = 0;
    QStringList reasonCodes;

    // Every key is required. Throws DecodingError.
    static ServerLyricsResolution fromJson(const QJsonObject &object);

    bool operator==(const ServerLyricsResolution &) const = default;
};
