#include "App/InterfaceLanguage.h"

#include "OrvaneCore/Support/Log.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// The few texts of Qt's own QML file dialog that Qt 6.4's Chinese catalogue
// lacks, in the words its widget file dialog uses. Looked up after Qt's own
// catalogues, so a later catalogue that has them wins.
class QtTextSupplement final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (!context || !sourceText)
            return {};
        static const QHash<QByteArray, QString> texts = {
            {QByteArrayLiteral("FileDialog\nFile name"), QStringLiteral("文件名称")},
            {QByteArrayLiteral("FileDialog\nFilter"), QStringLiteral("文件类型")},
        };
        return texts.value(QByteArray(context) + '\n' + sourceText);
    }

    bool isEmpty() const override { return false; }
};

} // namespace

QStringList InterfaceLanguage::qtCatalogues()
{
    return {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative"), QStringLiteral("qtwebengine")};
}

void InterfaceLanguage::install()
{
    static bool installed = false;
    QCoreApplication *application = QCoreApplication::instance();
    if (installed || !application)
        return;
    installed = true;

    QLocale::setDefault(locale());

    QFont font = QGuiApplication::font();
    font.setFamilies({fontFamily()});
    if (qobject_cast<QApplication *>(application))
        QApplication::setFont(font);
    else
        QGuiApplication::setFont(font);

    // Translators are asked last installed first: the supplement goes first.
    QCoreApplication::installTranslator(new QtTextSupplement(application));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalogue : qtCatalogues()) {
        auto *translator = new QTranslator(application);
        if (translator->load(locale(), catalogue, QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            qCWarning(lcApp).noquote() << "Qt's Chinese texts" << catalogue << "are missing from" << folder
                                       << "(Debian package qt6-translations-l10n); Qt's own dialogs stay in English";
            delete translator;
        }
    }
}
