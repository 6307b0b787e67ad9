#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The symbol names the views use, each mapped to one bundled icon file
// (Material Symbols, rounded). A name outside the table has no icon.
namespace SymbolIcons {

// The resource path of the icon, e.g. ":/Orvane/resources/icons/favorite-fill.svg".
std::optional<QString> resourcePath(const QString &symbolName);
// Every symbol name of the table.
QStringList symbolNames();
// The image address the views load: the icon drawn in one colour.
QUrl imageSource(const QString &symbolName, const QColor &color);
// Draws the icon in `color`, filling `size`; a null image for an unknown name.
QImage render(const QString &symbolName, const QColor &color, QSize size);

inline constexpr auto providerId = "symbols";

} // namespace SymbolIcons

// Serves "image://symbols/<name>?color=<#aarrggbb>".
class SymbolImageProvider final : public QQuickImageProvider
{
public:
    SymbolImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The symbol table as the views see it.
class Symbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QUrl source(const QString &symbolName, const QColor &color) const;
};
