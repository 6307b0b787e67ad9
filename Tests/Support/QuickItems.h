#pragma once

// Finding the items of a Qt Quick scene by object name, for view tests.

#include <QDir>
#include <QList>
#include <QQuickItem>
#include <QString>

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

// Where a GUI test saves its screenshot for review: <build>/screenshots/<name>.png.
inline QString screenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
    return QStringLiteral(ORVANE_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png");
}

} // namespace TestSupport
