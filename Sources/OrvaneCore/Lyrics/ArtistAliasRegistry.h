#pragma once

#include "OrvaneCore/Support/Errors.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One artist and the other names it is listed under.
struct ArtistAliasEntry
{
    QString canonical;
    QStringList aliases;

    // {"canonical": text, "aliases": [text]}, both required.
    static ArtistAliasEntry fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const ArtistAliasEntry &) const = default;
};

// The registry as the product server sends it (and the cache file keeps it).
struct ArtistAliasRegistryPayload
{
    qint64 version = 0;
    std::optional<QString> updatedAt; // carried, never interpreted
    QList<ArtistAliasEntry> artists;

    // Keys not listed are ignored. Throws DecodingError.
    static ArtistAliasRegistryPayload fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const ArtistAliasRegistryPayload &) const = default;
};

// Why a payload cannot be used.
class ArtistAliasRegistryError : public OrvaneError
{
public:
    enum class Kind { invalidVersion, emptyCanonicalName, duplicateAlias };

    explicit ArtistAliasRegistryError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // A diagnostic text; the listener never sees these.
    QString description() const override;

private:
    Kind m_kind;
};

// Validated groups of names that denote one artist each. Names are compared
// in a normal form: Simplified Chinese, lower case, only Han and Latin letters
// and decimal digits.
class ArtistAliasRegistry
{
public:
    // Throws ArtistAliasRegistryError for the first rule the payload breaks.
    explicit ArtistAliasRegistry(const ArtistAliasRegistryPayload &payload);

    qint64 version() const { return m_version; }

    // Do two names (as the platforms give them) denote the same artist?
    bool matches(const QString &a, const QString &b) const;
    // The other names of the first group that holds exactly this normalised
    // name, in group order; empty when none does.
    QStringList aliases(const QString &normalizedName) const;

    // The built-in registry, used until a better one is known.
    static const ArtistAliasRegistry &bundledFallback();
    static ArtistAliasRegistryPayload bundledPayload();

    static QString normalize(const QString &name);

    bool operator==(const ArtistAliasRegistry &) const = default;

private:
    qint64 m_version = 0;
    QList<QStringList> m_groups; // canonical name first; no name in two groups
};
