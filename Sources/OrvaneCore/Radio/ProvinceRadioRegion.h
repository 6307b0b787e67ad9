#pragma once

#include <QList>
#include <QString>

// A region the listener can browse for local stations: its Chinese display
// name (also its identity) and the filter by which the station directory is
// asked for that region's stations.
struct ProvinceRadioRegion
{
    // How the directory is queried for a region.
    struct DirectoryFilter
    {
        enum class Kind {
            state,       // by state or province name, spelt as the directory files it
            countryCode, // by exact two-letter country code
        };

        Kind kind = Kind::state;
        QString text;

        static DirectoryFilter state(QString name);
        static DirectoryFilter countryCode(QString code);

        bool operator==(const DirectoryFilter &) const = default;
    };

    QString name;
    DirectoryFilter directoryFilter;

    const QString &id() const { return name; }

    // The 34 browsable provinces and regions, in the order the discover page
    // offers them.
    static const QList<ProvinceRadioRegion> &all();

    bool operator==(const ProvinceRadioRegion &) const = default;
};

// Takes in the name, whether the filter is a country code, and the filter text.
size_t qHash(const ProvinceRadioRegion &region, size_t seed = 0) noexcept;
