#pragma once

#include <QDir>
#include <QQuickItem>
#include <QString>

namespace TestSupport {

enum class Visibility { any, visibleOnly };

// The first item under `root` (depth first, `root` included) with that
// object name; with `visibleOnly`, hidden items and their children are
// passed over.
inline QQuickItem *findItem(QQuickItem *root, const QString &objectName,
                            Visibility visibility = Visibility::visibleOnly)
{
    if (!root || (visibility == Visibility::visibleOnly && !root->isVisible()))
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItem(child, objectName, visibility))
            return found;
    }
    return nullptr;
}

// Where a GUI test saves its screenshot for review: <build>/screenshots/<name>.png.
inline QString screenshotPath(const QString &name)
{
    QDir().mkpath(QStringLiteral(ORVANE_BINARY_DIR "/screenshots"));
    return QStringLiteral(ORVANE_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png");
}

} // namespace TestSupport
