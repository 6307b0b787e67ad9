#pragma once

#include "OrvaneCore/Support/Hashing.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The role a lyrics text credits someone with.
enum class LyricCreditRole { lyricist, composer };

QString toString(LyricCreditRole role); // "作词", "作曲"
std::optional<LyricCreditRole> lyricCreditRoleFromString(const QString &raw);

// One credit read from a lyrics text.
struct LyricCredit
{
    LyricCreditRole role = LyricCreditRole::lyricist;
    QString name; // as written, trimmed; several people in one credit stay one name

    // {"role": raw value, "name": text}, both required.
    static LyricCredit fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const LyricCredit &) const = default;
};

inline size_t qHash(const LyricCredit &credit, size_t seed = 0) noexcept
{
    return hashFields(seed, credit.role, credit.name);
}

// Reads the lyricist and composer credits out of untimed lines of a lyrics
// text ("作词：某人", "曲: 某人"), in order of first appearance, without
// repeats. Pure; never fails.
namespace LyricCreditParser {

QList<LyricCredit> parse(const QString &lyrics);

} // namespace LyricCreditParser
