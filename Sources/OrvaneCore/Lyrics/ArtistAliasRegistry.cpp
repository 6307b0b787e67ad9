/*
 * Turns alias payloads, read from JSON or built in, into groups of normalised names and answers
 * which names denote one artist. The constructor checks the payload while it builds the groups and
 * throws at the first broken rule, so a finished registry holds no empty name. matches()
 * normalises its arguments itself, whereas aliases() expects a name that has already been through
 * normalize().
 */
#include "OrvaneCore/Lyrics/ArtistAliasRegistry.h"

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Text.h"
#include "OrvaneCore/Support/UnicodeRegex.h"

#include <QSet>

ArtistAliasEntry ArtistAliasEntry::fromJson(const QJsonObject &object)
{
    return ArtistAliasEntry{Json::requireString(object, u"canonical"), Json::requireStringList(object, u"aliases")};
}

QJsonObject ArtistAliasEntry::toJson() const
{
    return QJsonObject{{QStringLiteral("canonical"), canonical}, {QStringLiteral("aliases"), Json::fromStringList(aliases)}};
}

ArtistAliasRegistryPayload ArtistAliasRegistryPayload::fromJson(const QJsonObject &object)
{
    return ArtistAliasRegistryPayload{Json::requireInteger(object, u"version"),
                                      Json::optionalString(object, u"updatedAt"),
                                      Json::requireList(object, u"artists", ArtistAliasEntry::fromJson)};
}

QJsonObject ArtistAliasRegistryPayload::toJson() const
{
    QJsonObject object{{QStringLiteral("version"), version},
                       {QStringLiteral("artists"), Json::encodeList(artists, [](const ArtistAliasEntry &entry) {
                            return entry.toJson();
                        })}};
    Json::putOptional(object, QStringLiteral("updatedAt"), updatedAt);
    return object;
}

QString ArtistAliasRegistryError::description() const
{
    switch (m_kind) {
    case Kind::invalidVersion:
        return QStringLiteral("artist-alias registry: the version is below 1");
    case Kind::emptyCanonicalName:
        return QStringLiteral("artist-alias registry: an artist has no usable canonical name");
    case Kind::duplicateAlias:
        return QStringLiteral("artist-alias registry: a name belongs to two artists");
    }
    // Reached only by a value outside the enumeration, since each kind returns above.
    return QString();
}

QString ArtistAliasRegistry::normalize(const QString &name)
{
    // Spaces and punctuation go too, so "Eason Chan" becomes "easonchan". A name written wholly in
    // another script, such as Hangul, becomes empty, which the callers treat as no name.
    static const UnicodeRegex dropped(QStringLiteral("[^\\p{Han}\\p{Latin}\\p{Nd}]"));
    return dropped.replaceAll(ChineseText::anyToSimplified(name).toLower(), QString());
}

ArtistAliasRegistry::ArtistAliasRegistry(const ArtistAliasRegistryPayload &payload)
    : m_version(payload.version)
{
    using Kind = ArtistAliasRegistryError::Kind;
    if (payload.version < 1)
        throw ArtistAliasRegistryError(Kind::invalidVersion);

    QSet<QString> taken;
    for (const ArtistAliasEntry &entry : payload.artists) {
        const QString canonical = normalize(entry.canonical);
        if (canonical.isEmpty())
            throw ArtistAliasRegistryError(Kind::emptyCanonicalName);
        QStringList group{canonical};
        for (const QString &alias : entry.aliases) {
            const QString name = normalize(alias);
            // An alias that normalises to nothing, or repeats a name of its own artist, is skipped
            // rather than refused.
            if (!name.isEmpty() && !group.contains(name))
                group.append(name);
        }
        // At this point `taken` holds the names of earlier artists only, so a hit means that two
        // artists share a name. The comparison uses normal forms: "Eason Chan" under one artist
        // and "EASON-CHAN" under another clash.
        for (const QString &name : group) {
            if (taken.contains(name))
                throw ArtistAliasRegistryError(Kind::duplicateAlias);
        }
        for (const QString &name : group)
            taken.insert(name);
        m_groups.append(group);
    }
}

bool ArtistAliasRegistry::matches(const QString &a, const QString &b) const
{
    const QString left = normalize(a);
    const QString right = normalize(b);
    if (left.isEmpty() || right.isEmpty())
        return false;
    // Names that no group lists still match when they differ only in case, spacing or punctuation.
    if (left == right)
        return true;
    for (const QStringList &group : m_groups) {
        if (group.contains(left) && group.contains(right))
            return true;
    }
    return false;
}

QStringList ArtistAliasRegistry::aliases(const QString &normalizedName) const
{
    for (const QStringList &group : m_groups) {
        if (group.contains(normalizedName)) {
            // Works on a copy, because the groups stay unchanged after construction. For
            // "easonchan" the result is the canonical name alone; "Eason Chan" as written would
            // find no group.
            QStringList others = group;
            others.removeAll(normalizedName);
            return others;
        }
    }
    return QStringList();
}

ArtistAliasRegistryPayload ArtistAliasRegistry::bundledPayload()
{
    // This list passes through the same checks as any other payload, so an edit that repeats a
    // name across artists makes bundledFallback() throw.
    return ArtistAliasRegistryPayload{
        3,
        QStringLiteral("2026-08-26"),
        {
            ArtistAliasEntry{QStringLiteral("陈奕迅"), {QStringLiteral("Eason Chan")}},
            ArtistAliasEntry{QStringLiteral("王菲"), {QStringLiteral("菲姐")}},
            ArtistAliasEntry{QStringLiteral("Taylor Swift"),
                             {QStringLiteral("泰勒·斯威夫特"), QStringLiteral("泰勒·斯威芙特"),
                              QStringLiteral("泰莱·斯威夫特")}},
        }};
}

const ArtistAliasRegistry &ArtistAliasRegistry::bundledFallback()
{
    // Built once, on the first call, and initialised safely even when several threads arrive
    // together. The returned reference stays valid while the program runs.
    static const ArtistAliasRegistry registry(bundledPayload());
    return registry;
}
