#pragma once

#include "OrvaneCore/Library/FavoriteGroup.h"
#include "OrvaneCore/Library/StationMatching.h"
#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Support/RankedSequence.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <set>
#include <vector>

// The listener's favourite stations in display order, the groups the listener
// made, and which group each favourite belongs to. A plain value.
//
// A station matches a favourite when their ids or their stream addresses are
// equal (StationMatching). Every look-up of a station's group goes through its
// favourite key: the id of the first favourite that matches it, so a station
// known only by its stream address still finds the group of the stored one.
//
// Kept by every operation: no two favourites match each other; every
// assignment maps the id of a favourite to the id of an existing group. A
// favourite belongs to at most one group; favourites without an (existing)
// group are the ungrouped ones, which a group id of none stands for.
//
// Every look-up by identity is hashed: beside each favourite the store keeps
// its id and stream address in their comparable form (made once, when the
// favourite is stored) and where each of them stands in the list. Since no
// two favourites share either, a station matches at most one favourite by id
// and one by stream address, and its favourite key is the earlier of the two.
class FavoritesStore
{
public:
    // Positions in a list; a set, so each position counts once.
    using IndexSet = std::set<qsizetype>;

    FavoritesStore() = default;
    // Keeps each station only when it matches none kept before it (the first
    // wins), keeps the groups as given, and drops assignments whose favourite
    // or group is not there.
    FavoritesStore(QList<Station> favoriteStations, QList<FavoriteGroup> favoriteGroups,
                   QMap<QString, QString> favoriteGroupAssignments);

    const QList<Station> &favoriteStations() const { return m_favoriteStations; }
    const QList<FavoriteGroup> &favoriteGroups() const { return m_favoriteGroups; }
    // Favourite id -> group id.
    const QMap<QString, QString> &favoriteGroupAssignments() const { return m_favoriteGroupAssignments; }

    // Appends the station unless a favourite matches it.
    void add(const Station &station);
    bool contains(const Station &station) const;
    // Removes every matching favourite and its assignment.
    void remove(const Station &station);
    // Removes or appends; returns whether the station is a favourite afterwards.
    bool toggle(const Station &station);

    // Moves the favourites at `offsets` as one block in front of the one at
    // `destination` (positions before the move; the count means the end).
    // False, with nothing changed, for an empty set, an offset outside the
    // list, a destination outside 0...count, or a move that changes nothing.
    bool moveFavorites(const IndexSet &offsets, qsizetype destination);
    // The same within the favourites shown for one group (none: the ungrouped
    // ones); members trade places only among the positions the group already
    // holds, everything else stays where it is.
    bool moveFavorites(const std::optional<QString> &inGroupID, const IndexSet &offsets, qsizetype destination);

    // The station's group, when it is a favourite assigned to an existing group.
    std::optional<QString> groupID(const Station &station) const;

    // The favourite whose id is the station's favourite key (the first one
    // the station matches); null when it matches none. Valid until the store
    // changes.
    const Station *favoriteMatching(const Station &station) const;
    // The position of the favourite whose id is exactly `favoriteID`.
    std::optional<qsizetype> position(const QString &favoriteID) const;

    // How many favourites each existing group holds and how many are
    // ungrouped, in one pass over the list.
    struct GroupCounts
    {
        qsizetype ungrouped = 0;
        QHash<QString, qsizetype> byGroup; // groups without members are absent
    };
    GroupCounts groupCounts() const;

    // The group named so, ignoring case and diacritics (not width): an
    // existing one is returned unchanged, else a new group is appended. None
    // for a name that trims to nothing.
    std::optional<FavoriteGroup> createGroup(const QString &name);
    // False for a blank name, an unknown id, or a name another group has
    // (ignoring case and diacritics); true otherwise, also when unchanged.
    bool renameGroup(const QString &id, const QString &name);
    // Removes the group; its members become ungrouped favourites.
    void deleteGroup(const QString &id);
    // Puts a favourite into a group (none: makes it ungrouped). False when the
    // station is no favourite or the group does not exist.
    bool assign(const Station &station, const std::optional<QString> &toGroupID);

    // Puts `group` at `position` (clamped to the list) in place of the group
    // with its id, if there is one; assignments to that id stay.
    void placeGroup(FavoriteGroup group, qsizetype position);

    // The favourites, in list order, whose group is `inGroupID` (none: the
    // ungrouped ones). An unknown group gives an empty list.
    QList<Station> favoriteStations(const std::optional<QString> &inGroupID) const;

    // The three keys "favoriteStations", "favoriteGroups" and
    // "favoriteGroupAssignments". With `MissingKeys::Fail` each is required;
    // with `MissingKeys::ReadAsEmpty` a missing or null key reads as empty,
    // while a key of the wrong type still fails. The content passes through
    // the constructor.
    enum class MissingKeys { Fail, ReadAsEmpty };
    static FavoritesStore fromJson(const QJsonObject &object, DateForm form, MissingKeys missingKeys);
    // Adds the three keys to `object`.
    void writeJson(QJsonObject &object, DateForm form) const;

    // The favourites file: an object with the three keys, or, when that does
    // not decode, a bare array of stations (ungrouped favourites). A missing
    // file is an empty store. Throws FileError or DecodingError (the latter
    // from the array attempt).
    static FavoritesStore load(const QString &path);
    static FavoritesStore fromFileBytes(const QByteArray &bytes);
    // Writes the object form atomically, creating missing folders. An
    // existing file that would not load is renamed aside first. Throws
    // FileError.
    void save(const QString &path) const;

    // The three fields; the look-up tables follow from them.
    bool operator==(const FavoritesStore &other) const;

    // A run of edits of the favourites (a page of a change feed, queued edits
    // applied again), each with the very result it has on the store, but in
    // logarithmic time: the list and its position tables are made again once,
    // when the edit ends. While it lasts the store holds no favourites: its
    // group operations may be used, its favourite operations only through
    // the edit.
    class Edit
    {
    public:
        explicit Edit(FavoritesStore &store);
        ~Edit();
        Edit(const Edit &) = delete;
        Edit &operator=(const Edit &) = delete;

        // As the store's own.
        void add(const Station &station);
        void remove(const Station &station);
        bool assign(const Station &station, const std::optional<QString> &toGroupID);
        // The favourite whose id is exactly `favoriteID`; null when there is
        // none. Valid until the next edit.
        const Station *favoriteWithID(const QString &favoriteID) const;
        // `station` takes the place of every favourite whose id is exactly its
        // id or `replacedID`, or whose stream address is exactly its own; it
        // then stands at `position` (clamped to the list without them) unless
        // a favourite before that matches it (it is then dropped), and a later
        // one that matches it goes. Its group becomes `groupID` when that
        // group exists; none otherwise.
        void put(const Station &station, const QString &replacedID, qint64 position,
                 const std::optional<QString> &groupID);

    private:
        // The favourite's handle, when it stands in the list.
        std::optional<qsizetype> byID(const QString &comparableID) const;
        std::optional<qsizetype> byStreamURL(const QString &comparableStreamURL) const;
        // Where the first favourite that matches the key stands (a handle).
        std::optional<qsizetype> firstMatch(const StationMatching::Key &key) const;
        void insert(qsizetype position, const Station &station, StationMatching::Key key);
        void drop(qsizetype handle);

        FavoritesStore &m_store;
        // By handle; the order holds the handles of the favourites in the list.
        std::vector<Station> m_stations;
        std::vector<StationMatching::Key> m_keys;
        RankedSequence m_order;
        QHash<QString, qsizetype> m_handleByID;
        QHash<QString, qsizetype> m_handleByStreamURL;
    };

private:
    // Where the first favourite that matches the key stands.
    std::optional<qsizetype> firstMatch(const StationMatching::Key &key) const;
    std::optional<QString> favoriteKey(const Station &station) const;
    void append(Station station, StationMatching::Key key);
    // Positions in the list after favourites were removed or moved.
    void reindex();
    // The list becomes old[order[0]], old[order[1]], ...
    void reorder(const QList<qsizetype> &order);
    bool hasGroup(const QString &id) const;
    // The favourite's group id when that group exists.
    std::optional<QString> effectiveGroup(const QString &favoriteID) const;
    void pruneGroupAssignments();

    QList<Station> m_favoriteStations;
    QList<FavoriteGroup> m_favoriteGroups;
    QMap<QString, QString> m_favoriteGroupAssignments;

    // Beside m_favoriteStations, in the same order: each favourite's key.
    QList<StationMatching::Key> m_keys;
    // Comparable id / stream address -> position in the list.
    QHash<QString, qsizetype> m_positionByID;
    QHash<QString, qsizetype> m_positionByStreamURL;
    QSet<QString> m_groupIDs;
};
