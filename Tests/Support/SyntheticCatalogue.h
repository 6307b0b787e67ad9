#pragma once

// The application catalogue of synthetic songs, for tests that recognise
// them through the live service. Header only: the tests link the platform
// library, the fixtures library does not.

#include "Platform/SignatureCatalogue.h"
#include "Support/SyntheticSong.h"

#include <QString>

#include <initializer_list>
#include <optional>

namespace TestSupport {

// A synthetic song and the names the catalogue gives it.
struct CataloguedSong
{
    quint64 seed;
    QString title;
    QString artist;
    std::optional<QString> appleMusicID = std::nullopt; // the catalogue ID, when the entry has one
};

// Signs the first `seconds` of each song and saves them as the application
// catalogue (under $XDG_DATA_HOME).
inline void saveApplicationCatalogue(std::initializer_list<CataloguedSong> songs, double seconds)
{
    SignatureCatalogue catalogue;
    for (const CataloguedSong &song : songs) {
        const std::vector<float> mono = SyntheticSong(song.seed).renderMono(seconds);
        CatalogueItem item;
        item.title = song.title;
        item.artist = song.artist;
        item.appleMusicID = song.appleMusicID;
        catalogue.add(AudioSignatureGenerator::signature(mono.data(), qsizetype(mono.size())), item);
    }
    catalogue.save(SignatureCatalogue::applicationCataloguePath());
}

} // namespace TestSupport
