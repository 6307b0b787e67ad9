#pragma once

// Finding the items of a Qt Quick scene by object name, for view tests.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QTextLayout>

#include <cstdlib>

namespace TestSupport {

// The first visible item of that name, depth first; none when hidden or absent.
inline QQuickItem *findVisibleItem(QQuickItem *root, const QString &objectName)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisibleItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Every visible item of that name, in scene order.
inline QList<QQuickItem *> findVisibleItems(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> found;
    if (!root || !root->isVisible())
        return found;
    if (root->objectName() == objectName)
        found.append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        found += findVisibleItems(child, objectName);
    return found;
}

// The faces that draw the Han characters of `text` in `font`: what the
// listener sees of its Chinese, fallbacks included. Empty without Han.
inline QSet<QString> hanFaces(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> faces;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).script() != QChar::Script_Han)
            continue;
        const auto runs = layout.glyphRuns(i, 1);
        for (const QGlyphRun &run : runs)
            faces.insert(run.rawFont().familyName());
    }
    return faces;
}

// The same for a text item's text in the item's own font.
inline QSet<QString> hanFaces(const QQuickItem *textItem)
{
    return hanFaces(textItem->property("text").toString(), textItem->property("font").value<QFont>());
}

// Where a GUI test saves its screenshot for review: <build>/screenshots/<name>.png.
inline QString screenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
    return QStringLiteral(ORVANE_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png");
}

// How many pixels of the window's picture inside the item's box are within
// `tolerance` (per channel) of `colour`: whether an item really drew.
inline int pixelsNear(const QImage &frame, QQuickItem *item, const QColor &colour, int tolerance = 40)
{
    if (!item || !item->window())
        return 0;
    const qreal ratio = item->window()->devicePixelRatio();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect box = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & frame.rect();
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = frame.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace TestSupport
