#pragma once

#include "OrvaneCore/Lyrics/ArtistAliasRegistrySnapshot.h"
#include "OrvaneCore/Lyrics/MusicSearchTypes.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Decides whether a search result on a music platform is the song that was
// asked for, although platforms spell titles and artists differently
// (Traditional or Simplified characters, Chinese or Arabic numerals, bracketed
// version notes, romanised titles, several artists in one field, aliases).
//
// Used by the music-platform service. "Characters" are user-perceived
// characters (grapheme clusters) throughout. Safe to use from several threads:
// the only shared state is the alias snapshot, read under its lock.
class SongTextMatcher
{
public:
    explicit SongTextMatcher(std::shared_ptr<const ArtistAliasRegistrySnapshot> aliases =
                                 std::make_shared<ArtistAliasRegistrySnapshot>());

    const ArtistAliasRegistrySnapshot &aliasSnapshot() const { return *m_aliases; }

    // Composed (NFC), Simplified Chinese, lower case, Chinese tens numerals as
    // digits, without punctuation, symbols and white space; titles may also
    // drop bracketed notes.
    static QString normalizeString(const QString &text, bool removeParenthesesContent);
    // The value of one Chinese digit (零〇一二两三四五六七八九), else none.
    static std::optional<int> chineseDigit(const QString &character);
    // The value of a numeral with exactly one 十 (十五, 二十, 三十六), else none.
    static std::optional<int> parseChineseNumber(const QString &text);
    // Numerals with 十 replaced by Arabic digits; hundreds are not handled.
    static QString normalizeChineseNumerals(const QString &text);
    // A normalised text in Latin letters and digits only, without tone marks.
    static QString pinyinKey(const QString &text);

    // Does a search result match the queried song at this strictness?
    bool isMatch(const QString &queryTitle, const QString &queryArtist, const QString &resultTitle,
                 const QString &resultArtist, MatchStrictness strictness) const;
    // isMatch for titles already in normalizeString form (brackets removed).
    bool isNormalizedMatch(const QString &normalizedQueryTitle, const QString &queryArtist,
                           const QString &normalizedResultTitle, const QString &resultArtist,
                           MatchStrictness strictness) const;
    // Near-equality of two pinyin keys.
    static bool isPinyinSimilar(const QString &a, const QString &b);
    // Edit distance over characters; 100 at once when the lengths differ by
    // more than 10.
    static int levenshtein(const QString &a, const QString &b);

    // Do two artist fields name the same artist or artists?
    bool artistsMatch(const QString &queryArtist, const QString &resultArtist) const;
    // The field split into normalised names, each followed by its aliases.
    QStringList normalizedArtistTokens(const QString &artist) const;
    // A Chinese name plus a Latin-script name against a result with only the
    // Chinese name.
    static bool isSingleArtistAliasMatch(const QSet<QString> &queryTokens, const QSet<QString> &resultTokens,
                                         const QSet<QString> &overlapTokens);

    static bool containsAny(const QString &text, const QStringList &keywords);
    // The text without punctuation, symbols, white space and line breaks.
    static QString withoutPunctuationSymbolsOrSpace(const QString &text);
    // Only the CJK ideographs of the text.
    static QString hanIdeographs(const QString &text);
    // Containment score in 0...1 of two normalised texts.
    static double scoreTextMatch(const QString &a, const QString &b);
    // The form in which song titles and artists are compared with a stream's
    // title: Simplified, lower case, no round-bracketed notes, only Han, Latin
    // and decimal digits.
    static QString normalizeSongTextForCompare(const QString &text);

    // Is the text (a title or an album) a live recording or a show version?
    static bool isLiveOrShow(const QString &text);
    // The form in which lyric texts are compared: Simplified, bracketed tags
    // and stamps removed, lower case, only Han, Latin and decimal digits.
    static QString normalizedLyricSearchText(const QString &text);
    // normalizedLyricSearchText of each text, converting all of them to
    // Simplified Chinese in one go.
    static QStringList normalizedLyricSearchTexts(const QStringList &texts);

private:
    std::shared_ptr<const ArtistAliasRegistrySnapshot> m_aliases;
};
