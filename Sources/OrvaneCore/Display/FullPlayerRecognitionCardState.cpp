/*
 * Builds the contents of the song recognition cards for success, failure and progress. A success
 * card is derived from the now-playing model: make() picks the title, artist and album, and
 * makeStatusLine() words the last line from the release year or the match's source. The failure
 * and progress factories return mostly fixed texts, varied by whether AI recognition is offered.
 * The two catalogue cards share one helper and add guidance that names the catalogue file. No
 * state is kept between calls.
 */
#include "OrvaneCore/Display/FullPlayerRecognitionCardState.h"

#include "OrvaneCore/Support/AppFolders.h"
#include "OrvaneCore/Support/Text.h"

namespace {

// The year depends on the zone: a moment at 20:00 UTC on 31 December 2023 is in 2023 for UTC but
// in 2024 for UTC+8. Both years compared below use the same zone.
int yearIn(const Timestamp &moment, const QTimeZone &timeZone)
{
    return moment.toDateTime().toTimeZone(timeZone).date().year();
}

// How old the song is, when its release year is known; else where the match
// came from.
QString makeStatusLine(const NowPlayingDisplayModel &model, const Clock &clock, const QTimeZone &timeZone)
{
    if (model.songReleaseDate) {
        const int releaseYear = yearIn(*model.songReleaseDate, timeZone);
        // A zero Unix timestamp falls in 1970, or in 1969 west of UTC, so it gets no age line.
        // Songs really released in 1970 or earlier also go on to the source line.
        if (releaseYear > 1970) {
            // Counts calendar years, not elapsed time: a song from December 2023 has age 1 in
            // January 2024 and reads as last year's.
            const int age = yearIn(clock.now(), timeZone) - releaseYear;
            // Also covers a release year still ahead of the clock, which would otherwise give a
            // negative age.
            if (age <= 0)
                return QString::number(releaseYear) + QStringLiteral(" 年发行的新歌");
            if (age == 1)
                return QStringLiteral("去年发行");
            return QStringLiteral("发行于 ") + QString::number(releaseYear) + QStringLiteral(" 年，已经 ")
                + QString::number(age) + QStringLiteral(" 年了");
        }
    }
    const auto source = Text::nonBlank(model.songRecognitionSource);
    // These two labels name AI recognition, not a place the match came from, so they get the
    // general closing line, as a blank source does.
    if (source && *source != u"AI 歌词识曲" && *source != u"AI 识别")
        return QStringLiteral("来自 ") + *source;
    return QStringLiteral("识别完成");
}

} // namespace

std::optional<FullPlayerRecognitionCardState> FullPlayerRecognitionCardState::make(const NowPlayingDisplayModel &model,
                                                                                    const Clock &clock,
                                                                                    const QTimeZone &timeZone)
{
    // The title is the one thing a card cannot do without; every other field has a fallback or may
    // be absent.
    const auto title = Text::nonBlank(model.songTitle);
    if (!title)
        return std::nullopt;
    // Without an artist the station stands in, exactly as it is named.
    const QString artist = Text::nonBlank(model.artistName).value_or(model.stationName);
    const auto album = Text::nonBlank(model.songAlbumName);

    FullPlayerRecognitionCardState card;
    card.title = *title;
    card.subtitle = artist;
    card.artistName = artist;
    // With artist A and album B this reads "A | B"; subtitle and artistName keep the artist alone.
    card.displayArtist = album ? artist + QStringLiteral(" | ") + *album : artist;
    card.statusLine = makeStatusLine(model, clock, timeZone);
    card.shareText = *title + QStringLiteral(" - ") + artist;
    card.appleMusicURL = model.songAppleMusicURL;
    return card;
}

std::optional<FullPlayerRecognitionCardState> FullPlayerRecognitionCardState::make(const NowPlayingDisplayModel &model)
{
    // Reads the clock and the zone anew on each call, so a card made after New Year can state a
    // higher age than one made before it.
    return make(model, Clock::system(), QTimeZone::systemTimeZone());
}

FullPlayerRecognitionFailureCardState FullPlayerRecognitionFailureCardState::divedEziNoMatch(bool isAdvancedFailure,
                                                                                           bool offersAIRecognition)
{
    Q_UNUSED(isAdvancedFailure);
    // The values fill the fields by position: title, message, retry text, dismiss text, icon name,
    // AI button text, guidance. Most are strings, so a field inserted or moved in the struct could
    // shift texts without a compile error. When AI recognition is offered, the dismiss text
    // changes from "close" to "not now", since a further choice stands beside it.
    return {
        QStringLiteral("本次未能识别"),
        QStringLiteral("可能是曲库尚未收录"),
        QStringLiteral("再试一次"),
        offersAIRecognition ? QStringLiteral("暂不") : QStringLiteral("关闭"),
        QStringLiteral("music.note.list"),
        offersAIRecognition ? std::optional<QString>(QStringLiteral("使用 AI 识别")) : std::nullopt,
        std::nullopt,
    };
}

FullPlayerRecognitionFailureCardState FullPlayerRecognitionFailureCardState::automaticRecognitionNoMatch()
{
    // Takes no AI flag and offers no AI text; the message tells the listener that recognition will
    // be retried by itself.
    return {
        QStringLiteral("这段暂时没认出来"),
        QStringLiteral("自动识别暂未找到结果，可能正遇到讲话、广告或不清晰的片段。稍后会自动重试，也可以手动再试一次。"),
        QStringLiteral("再试一次"),
        QStringLiteral("关闭"),
        QStringLiteral("music.note.list"),
        std::nullopt,
        std::nullopt,
    };
}

FullPlayerRecognitionFailureCardState FullPlayerRecognitionFailureCardState::aiRecognitionUnavailable()
{
    // The retry text names catalogue recognition here, because repeating the AI attempt has its
    // own text further down.
    return {
        QStringLiteral("AI 识别暂时不可用"),
        QStringLiteral("识别过程未完成，请稍后重试"),
        QStringLiteral("曲库识别"),
        QStringLiteral("关闭"),
        QStringLiteral("exclamationmark.triangle"),
        QStringLiteral("再次使用 AI 识别"),
        std::nullopt,
    };
}

FullPlayerRecognitionFailureCardState FullPlayerRecognitionFailureCardState::aiRecognitionNoMatch()
{
    // Offers the same two ways on as aiRecognitionUnavailable(), but the message reports a
    // finished search without enough evidence from the lyrics, not an interrupted one.
    return {
        QStringLiteral("未能识别歌曲"),
        QStringLiteral("AI 没有找到有足够歌词证据的歌曲"),
        QStringLiteral("曲库识别"),
        QStringLiteral("关闭"),
        QStringLiteral("music.note.list"),
        QStringLiteral("再次使用 AI 识别"),
        std::nullopt,
    };
}

namespace {

// Shared by the two catalogue cards. It sets fields by name and leaves the retry text at its
// default, as the guidance describes what must be done before another attempt. The AI text follows
// the same rule as in divedEziNoMatch().
FullPlayerRecognitionFailureCardState catalogueCard(QString title, QString message, QString iconName,
                                                    QString guidance, bool offersAIRecognition)
{
    FullPlayerRecognitionFailureCardState card;
    card.title = std::move(title);
    card.message = std::move(message);
    card.dismissTitle = offersAIRecognition ? QStringLiteral("暂不") : QStringLiteral("关闭");
    card.iconName = std::move(iconName);
    if (offersAIRecognition)
        card.aiRecognitionTitle = QStringLiteral("使用 AI 识别");
    card.guidance = std::move(guidance);
    return card;
}

} // namespace

FullPlayerRecognitionFailureCardState FullPlayerRecognitionFailureCardState::catalogueMissing(const QString &cataloguePath,
                                                                                            bool offersAIRecognition)
{
    const QString path = AppFolders::displayPath(cataloguePath);
    // The single arg() call replaces both occurrences of %1, so the path appears in the
    // explanation and in the command. A second arg() call would find no marker left.
    return catalogueCard(QStringLiteral("还没有曲库"), QStringLiteral("识别歌曲需要先建立曲库"),
                         QStringLiteral("music.note.list"),
                         QStringLiteral("曲库由你自己的音乐文件建立，保存在 %1。在 Orvane 的源码目录中，为每首歌运行一次：\n"
                                        "build/bin/orvane-catalogue add %1 歌曲.mp3 --title 歌名 --artist 歌手\n"
                                        "建好后再点识别即可。")
                             .arg(path),
                         offersAIRecognition);
}

FullPlayerRecognitionFailureCardState FullPlayerRecognitionFailureCardState::catalogueUnusable(
    const QString &cataloguePath, const QString &reason, bool offersAIRecognition)
{
    const QString path = AppFolders::displayPath(cataloguePath);
    // The caller's reason is shown unchanged as the message, while the guidance holds the fixed
    // repair steps.
    return catalogueCard(QStringLiteral("曲库无法使用"), reason, QStringLiteral("exclamationmark.triangle"),
                         QStringLiteral("曲库文件 %1 无法读取。用 build/bin/orvane-catalogue add 把歌曲重新加入一个新的曲库文件"
                                        "（orvane-catalogue info 可检查它），用它替换原文件，然后重新启动 Orvane。")
                             .arg(path),
                         offersAIRecognition);
}

FullPlayerRecognitionProgressCardState FullPlayerRecognitionProgressCardState::deepMatching()
{
    // Its texts describe a second attempt on longer audio after a first one failed. The closing
    // flag is false here and true for the AI card, which otherwise fills the same fields.
    return {
        QStringLiteral("深度识别中"),
        QStringLiteral("第一次识别失败，正在使用更长的连续音频深度识别，请稍等"),
        QStringLiteral("waveform.badge.magnifyingglass"),
        QStringLiteral("深度识别中"),
        false,
    };
}

FullPlayerRecognitionProgressCardState FullPlayerRecognitionProgressCardState::aiLyricsMatching()
{
    return {
        QStringLiteral("AI 正在听歌词"),
        QStringLiteral("正在根据歌词搜索歌曲和不同版本，请稍等"),
        QStringLiteral("sparkles"),
        QStringLiteral("AI 歌词识别中"),
        true,
    };
}
