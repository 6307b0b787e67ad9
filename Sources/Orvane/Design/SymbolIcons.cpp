/*
 * Turns a symbol name and a colour into a one-colour icon image. A view asks Symbols::source for
 * an address, which carries the name in its path and the colour in its query; when the image is
 * loaded, SymbolImageProvider takes both back out and has SymbolIcons::render draw the SVG file
 * and recolour it. The two ends share only the text of that address, so a change to how it is
 * written must be matched where it is read. Names are resolved through one constant table, and a
 * name it lacks ends in a log warning and a null image.
 */
#include "Design/SymbolIcons.h"

#include "OrvaneCore/Support/Log.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrlQuery>

namespace {

// Maps a symbol name to an icon file name without folder or ".svg". Names are looked up whole, so
// their endings are no rule to build on: "sparkles" lacks ".fill" yet leads to "stars_2-fill". A
// new entry needs a bundled file of that name, or render() returns a null image.
const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> files{
        {QStringLiteral("radio"), QStringLiteral("radio")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("heart"), QStringLiteral("favorite")},
        {QStringLiteral("heart.fill"), QStringLiteral("favorite-fill")},
        {QStringLiteral("clock"), QStringLiteral("schedule")},
        {QStringLiteral("music.note.list"), QStringLiteral("queue_music")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("graphic_eq")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("skip_previous-fill")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("skip_next-fill")},
        {QStringLiteral("play.fill"), QStringLiteral("play_arrow-fill")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause-fill")},
        {QStringLiteral("exclamationmark.arrow.triangle.2.circlepath"), QStringLiteral("sync_problem")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("manage_search")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("verified_user-fill")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("arrow_outward")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("ios_share")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("feedback")},
        {QStringLiteral("xmark"), QStringLiteral("close")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron_left")},
        {QStringLiteral("music.note"), QStringLiteral("music_note")},
        {QStringLiteral("person.2.fill"), QStringLiteral("group-fill")},
        {QStringLiteral("plus"), QStringLiteral("add")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("send-fill")},
        // Station browsing.
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle-fill")},
        {QStringLiteral("play.circle"), QStringLiteral("play_circle")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("cancel-fill")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("sensors")},
        {QStringLiteral("tray"), QStringLiteral("inbox")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning-fill")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("flame.fill"), QStringLiteral("local_fire_department-fill")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("grid_view")},
        {QStringLiteral("list.bullet"), QStringLiteral("format_list_bulleted")},
        {QStringLiteral("mappin.circle"), QStringLiteral("location_on")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("stacks-fill")},
        {QStringLiteral("tray.fill"), QStringLiteral("inbox-fill")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-fill")},
        {QStringLiteral("pencil"), QStringLiteral("edit")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("pending")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("create_new_folder")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        // Now-playing screens.
        {QStringLiteral("moon.fill"), QStringLiteral("bedtime-fill")},
        {QStringLiteral("sparkles"), QStringLiteral("stars_2-fill")},
        {QStringLiteral("backward.fill"), QStringLiteral("fast_rewind-fill")},
        {QStringLiteral("forward.fill"), QStringLiteral("fast_forward-fill")},
        {QStringLiteral("speaker.fill"), QStringLiteral("volume_mute-fill")},
        {QStringLiteral("speaker.wave.3.fill"), QStringLiteral("volume_up-fill")},
        {QStringLiteral("list.bullet.clipboard"), QStringLiteral("assignment")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("restart_alt")},
        {QStringLiteral("gobackward.minus"), QStringLiteral("rotate_left")},
        {QStringLiteral("goforward.plus"), QStringLiteral("rotate_right")},
        {QStringLiteral("chevron.backward.2"), QStringLiteral("keyboard_double_arrow_left")},
        {QStringLiteral("chevron.forward.2"), QStringLiteral("keyboard_double_arrow_right")},
        {QStringLiteral("lock.shield"), QStringLiteral("shield_lock")},
        // Share cards and their preview.
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("download")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("content_copy")},
        {QStringLiteral("radio.fill"), QStringLiteral("radio-fill")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("open_in_new")},
        {QStringLiteral("text.badge.plus"), QStringLiteral("playlist_add")},
        // Account, login and music-platform panels.
        {QStringLiteral("person.crop.circle"), QStringLiteral("account_circle")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("account_circle-fill")},
        {QStringLiteral("person.crop.circle.badge.clock"), QStringLiteral("manage_history")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help")},
        {QStringLiteral("qrcode"), QStringLiteral("qr_code_2")},
        {QStringLiteral("xmark.circle"), QStringLiteral("cancel")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock-fill")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("add_circle-fill")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
        {QStringLiteral("text.bubble.fill"), QStringLiteral("chat-fill")},
        {QStringLiteral("menubar.rectangle"), QStringLiteral("toolbar")},
        {QStringLiteral("playpause.fill"), QStringLiteral("play_pause-fill")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("restart_alt")},
    };
    return files;
}

} // namespace

std::optional<QString> SymbolIcons::resourcePath(const QString &symbolName)
{
    // Each call of table() returns the same static hash, so this iterator may be compared with
    // constEnd() below.
    const auto found = table().constFind(symbolName);
    if (found == table().constEnd())
        return std::nullopt;
    // "trash" becomes ":/Orvane/resources/icons/delete.svg". The file is not opened here, so a
    // path only shows that the table has the name.
    return QStringLiteral(":/Orvane/resources/icons/") + *found + QStringLiteral(".svg");
}

QStringList SymbolIcons::symbolNames()
{
    // A hash gives its keys in no fixed order; sorting makes the list repeatable.
    QStringList names = table().keys();
    names.sort();
    return names;
}

QUrl SymbolIcons::imageSource(const QString &symbolName, const QColor &color)
{
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    // QML picks the image provider by the host part, so the provider has to be registered under
    // this same id.
    url.setHost(QString::fromLatin1(providerId));
    url.setPath(QLatin1Char('/') + symbolName);
    QUrlQuery query;
    // HexArgb keeps the alpha. The '#' is cut off because it starts a fragment in a URL:
    // half-transparent red, "#80ff0000", travels as "color=80ff0000", and requestImage puts the
    // '#' back.
    query.addQueryItem(QStringLiteral("color"), color.name(QColor::HexArgb).mid(1));
    url.setQuery(query);
    return url;
}

QImage SymbolIcons::render(const QString &symbolName, const QColor &color, QSize size)
{
    const auto path = resourcePath(symbolName);
    if (!path || size.isEmpty())
        return {};
    QSvgRenderer renderer(*path);
    // Reached when the table names a file that is absent or is not valid SVG.
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the recolouring below would tint whatever alpha
    // they had.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without bounds the drawing is stretched over the whole image, so a size of other proportions
    // than the icon distorts it.
    renderer.render(&painter);
    // SourceIn keeps the fill only where the icon has already been drawn, scaled by the alpha
    // found there, so the file's own colours vanish. Opaque red over an edge pixel of alpha 128
    // leaves red at alpha 128. The icon must therefore be drawn first.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

// The Image type makes the engine call requestImage, possibly on a loader thread. That works
// because the drawing uses local objects and a table that is not changed after it is built.
SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // The id is what follows the provider's name, query included: "trash?color=ffff0000" splits
    // into the name "trash" and the query "color=ffff0000".
    const QString name = id.section(QLatin1Char('?'), 0, 0);
    const QUrlQuery query(id.section(QLatin1Char('?'), 1));
    QColor color(QLatin1Char('#') + query.queryItemValue(QStringLiteral("color")));
    // An address without a colour, or with an unreadable one, still draws its icon, in white.
    if (!color.isValid())
        color = Qt::white;
    // A request with only one positive side also falls back to 48 by 48; the other side is not
    // derived from it.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(48, 48);
    QImage image = SymbolIcons::render(name, color, target);
    if (image.isNull())
        qCWarning(lcDesign) << "No icon for the symbol" << name;
    // The caller may pass no size pointer. For a null image the size reported is 0 by 0.
    if (size)
        *size = image.size();
    return image;
}

QUrl Symbols::source(const QString &symbolName, const QColor &color) const
{
    // Warns as soon as the address is built, but returns it all the same; loading it then fails in
    // requestImage, which warns again.
    if (!SymbolIcons::resourcePath(symbolName))
        qCWarning(lcDesign) << "No icon for the symbol" << symbolName;
    return SymbolIcons::imageSource(symbolName, color);
}
