#pragma once

#include "Design/InterfaceLocale.h"
#include "OrvaneCore/Display/RecognitionHistorySongInsightDetailModel.h"
#include "ViewModels/SongInsightsViewModel.h"

#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

// The read-only page of one recognition-history entry with its saved song
// insight: the back button, the song's header and the embedded insight panel
// (ready, not loading, no error, a retry that does nothing, no feedback).
class RecognitionHistorySongInsightDetailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recognition-history page")

    Q_PROPERTY(QString backText READ backText CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString artist READ artist CONSTANT)
    Q_PROPERTY(QString metadataLine READ metadataLine CONSTANT)
    // The entry's artwork address; empty when it has none (the fallback shows).
    Q_PROPERTY(QUrl artworkURL READ artworkURL CONSTANT)
    Q_PROPERTY(SongInsightsViewModel *insights READ insights CONSTANT)

public:
    // `locale` and `timeZone` write the time of the recognition (the
    // interface's Chinese and the system's zone by default).
    RecognitionHistorySongInsightDetailViewModel(RecognitionHistorySongInsightDetailModel model,
                                                 std::function<void()> onBack, std::function<void()> onShareImage,
                                                 std::shared_ptr<DesktopServices> desktop = nullptr,
                                                 QLocale locale = InterfaceLocale::locale(), QTimeZone timeZone = QTimeZone(),
                                                 QObject *parent = nullptr);

    const RecognitionHistorySongInsightDetailModel &model() const { return m_model; }
    QString backText() const;
    QString title() const { return m_model.entry.title; }
    QString artist() const { return m_model.entry.artist; }
    QString metadataLine() const { return m_metadataLine; }
    QUrl artworkURL() const { return m_model.entry.artworkURL.value_or(QUrl()); }
    SongInsightsViewModel *insights() const { return m_insights; }

    Q_INVOKABLE void back();

private:
    RecognitionHistorySongInsightDetailModel m_model;
    std::function<void()> m_onBack;
    QString m_metadataLine;
    SongInsightsViewModel *m_insights = nullptr;
};
