/*
 * Turns an applied recognition into one JSON line and adds it to a log file. record() takes the
 * time, reads the old content, has line() build the text and writes the whole file back. line()
 * gathers its fields in an Object, which appendObject() and appendValue() walk by calling each
 * other, adding UTF-8 bytes to one buffer.
 */
#include "Recognition/RecognitionClockDiagnostics.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/AtomicFile.h"

#include <QCryptographicHash>
#include <QDir>

#include <charconv>
#include <cmath>
#include <map>
#include <variant>

namespace RecognitionClockDiagnostics {

namespace {

// A JSON value of the log: text, number or a nested object. std::map keeps
// the keys in character-code order of their UTF-16 text, which for these
// ASCII keys is the byte order.
struct Value;
using Object = std::map<QString, Value>;
// The nesting goes through this struct because an alias cannot refer to itself: Object names the
// declared Value, and Value can hold an Object.
struct Value
{
    std::variant<QString, double, Object> content;
};

void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass for control characters below; as unsigned they are 0x80 or more and go out
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The shortest text that reads back as the same double: plain decimals for
// magnitudes from 1e-7 below 1e21, exponent form beyond.
void appendNumber(QByteArray &out, double value)
{
    // Wide enough for both forms: 1e20 takes 21 digits in fixed form, while 1e21 is written 1e+21.
    // NaN and infinity would come out as words that are not JSON, so line() tests the match offset
    // and the displayed time first.
    char buffer[64];
    const double magnitude = std::fabs(value);
    const auto format = (magnitude == 0 || (magnitude >= 1e-7 && magnitude < 1e21)) ? std::chars_format::fixed
                                                                                    : std::chars_format::scientific;
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    out.append(buffer, error == std::errc() ? end - buffer : 0);
}

void appendValue(QByteArray &out, const Value &value);

void appendObject(QByteArray &out, const Object &object)
{
    out += '{';
    bool first = true;
    for (const auto &[key, value] : object) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, key);
        out += ':';
        appendValue(out, value);
    }
    out += '}';
}

void appendValue(QByteArray &out, const Value &value)
{
    if (const auto *text = std::get_if<QString>(&value.content))
        appendString(out, *text);
    else if (const auto *number = std::get_if<double>(&value.content))
        appendNumber(out, *number);
    else
        appendObject(out, std::get<Object>(value.content));
}

// Lets two log lines be compared for equal lyrics without holding the text itself.
QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

QByteArray line(const QString &stage, const SongRecognitionResult &result, std::optional<double> displayedTime,
                Timestamp now)
{
    // These keys are in every line, with empty text for a missing album, ID or lyrics; the keys
    // added below appear only when their value exists. The map sorts them, so the order here has
    // no effect.
    Object object{
        {QStringLiteral("stage"), {stage}},
        {QStringLiteral("time"), {now.unixSeconds()}},
        {QStringLiteral("title"), {result.title}},
        {QStringLiteral("artist"), {result.artist}},
        {QStringLiteral("album"), {result.albumName.value_or(QString())}},
        {QStringLiteral("catalogID"), {result.appleMusicID.value_or(QString())}},
        {QStringLiteral("recognizer"), {result.source}},
        {QStringLiteral("lyricsSHA256"), {result.lyrics ? sha256Hex(*result.lyrics) : QString()}},
    };
    if (result.matchedAt) {
        object[QStringLiteral("sampleTime")] = {result.matchedAt->unixSeconds()};
        object[QStringLiteral("sampleAge")] = {now.secondsSince(*result.matchedAt)};
    }
    // With a match 10 s ago at offset 42.5, expectedTime is 52.5, the position the song should
    // have reached by now.
    if (result.matchOffset && std::isfinite(*result.matchOffset)) {
        object[QStringLiteral("matchOffset")] = {*result.matchOffset};
        if (result.matchedAt)
            object[QStringLiteral("expectedTime")] = {now.secondsSince(*result.matchedAt) + *result.matchOffset};
    }
    if (displayedTime && std::isfinite(*displayedTime))
        object[QStringLiteral("displayedTime")] = {*displayedTime};
    if (result.lyricSource) {
        const QJsonObject source = result.lyricSource->toJson();
        Object nested;
        for (auto it = source.begin(); it != source.end(); ++it)
            nested[it.key()] = {it.value().toString()};
        object[QStringLiteral("lyricSource")] = {nested};
    }
    QByteArray out;
    appendObject(out, object);
    return out;
}

void record(const QString &stage, const SongRecognitionResult &result, std::optional<double> displayedTime,
            const QString &folder, const Clock &clock)
{
    // Read before the file work, so a slow disk does not add to the logged age.
    const Timestamp now = clock.now();
    if (!QDir().mkpath(folder))
        return;
    const QString path = QDir(folder).filePath(QLatin1String(fileName));
    QByteArray content;
    try {
        content = AtomicFile::readIfExists(path).value_or(QByteArray());
    } catch (const std::exception &) {
        content.clear();
    }
    // Tested before the new line is added, so the file may pass the limit by that line; the next
    // call then drops the old content.
    if (content.size() > sizeLimit)
        content.clear();
    content += line(stage, result, displayedTime, now);
    content += '\n';
    try {
        // The write replaces the whole file, so two overlapping calls would each save their own
        // copy and one line would be lost; hence the single thread.
        AtomicFile::write(path, content);
    } catch (const std::exception &) {
        // A diagnostic line is never worth disturbing a recognition.
    }
}

void record(const QString &stage, const SongRecognitionResult &result, std::optional<double> displayedTime)
{
    record(stage, result, displayedTime, AppFolders::logs(), Clock::system());
}

} // namespace RecognitionClockDiagnostics
