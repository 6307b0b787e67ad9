#pragma once

#include "OrvaneCore/Radio/ProvinceRadioRegion.h"
#include "OrvaneCore/Radio/RadioBrowserService.h"
#include "OrvaneCore/Radio/Station.h"
#include "OrvaneCore/Support/CancellationToken.h"
#include "ViewModels/StationListModel.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class KeyValueStore;

// The discover page: the recommended stations of the central state or the
// stations of one province, which the page asks the station directory for
// itself. One province load runs at a time, keyed by (region, refresh
// count): a new key cancels the running load, and only the latest finished
// load's outcome is kept, so coming back to the same key shows it without
// loading again. The chosen province and the layout are stored settings.
class DiscoverPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the station browsing model")

    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(QStringList sources READ sources CONSTANT)
    Q_PROPERTY(QString viewMode READ viewMode NOTIFY changed)
    Q_PROPERTY(bool showsGrid READ showsGrid NOTIFY changed)
    Q_PROPERTY(QStringList regionNames READ regionNames CONSTANT)
    Q_PROPERTY(QString provinceName READ provinceName NOTIFY changed)
    Q_PROPERTY(bool hasProvinceRequest READ hasProvinceRequest NOTIFY changed)
    Q_PROPERTY(QString provincePickerLabel READ provincePickerLabel NOTIFY changed)
    Q_PROPERTY(QString provincePickerAccessibleName READ provincePickerAccessibleName NOTIFY changed)
    Q_PROPERTY(QString provincePickerTooltip READ provincePickerTooltip NOTIFY changed)
    // "recommended", "recommendedEmpty", "pickProvince", "loading", "failed", "stations", "empty".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString resultsTitle READ resultsTitle NOTIFY changed)
    Q_PROPERTY(QString provinceLoadingText READ provinceLoadingText NOTIFY changed)
    Q_PROPERTY(QString provinceStatusTitle READ provinceStatusTitle NOTIFY changed)
    Q_PROPERTY(bool showsLayoutPicker READ showsLayoutPicker NOTIFY changed)
    Q_PROPERTY(bool showsRefreshButton READ showsRefreshButton NOTIFY changed)
    Q_PROPERTY(bool showsProvincePicker READ showsProvincePicker NOTIFY changed)
    Q_PROPERTY(StationListModel *stations READ stations CONSTANT)

public:
    static constexpr int provinceStationLimit = 30;
    static constexpr int recommendationLimit = 24;
    static inline const QString provinceNameKey = QStringLiteral("discoverProvinceName");
    static inline const QString viewModeKey = QStringLiteral("discoverViewMode");

    struct ProvinceRequest
    {
        ProvinceRadioRegion region;
        int refreshCount = 0;
        bool operator==(const ProvinceRequest &) const = default;
    };
    using ProvinceOutcome = std::variant<QList<Station>, std::exception_ptr>;

    struct Collaborators
    {
        KeyValueStore *settings = nullptr; // outlives the model
        RadioBrowserService directory;
        // Plays a station within the list shown, under its title.
        std::function<void(const Station &, const QList<Station> &, const QString &)> selectStation;
        std::function<void()> rediscover;
    };

    DiscoverPageModel(Collaborators collaborators, QObject *parent = nullptr);
    ~DiscoverPageModel() override;

    // Another directory client; the kept outcome stays.
    void setDirectory(RadioBrowserService directory) { m_collaborators.directory = std::move(directory); }

    // The central state's values.
    void setRecommendationSource(const QList<Station> &stations);
    // Which stations are favourites: every row is made again.
    void setFavorites(std::function<bool(const Station &)> isFavorite);
    // The selected station and the playing state: only the rows concerned change.
    void setRowState(const std::optional<QString> &selectedStationID, bool isPlaying);

    QString source() const;
    static QStringList sources();
    QString viewMode() const { return m_viewMode; }
    bool showsGrid() const { return m_viewMode != QStringLiteral("list"); }
    static QStringList regionNames();
    QString provinceName() const { return m_provinceName; }
    std::optional<ProvinceRequest> provinceRequest() const;
    bool hasProvinceRequest() const { return provinceRequest().has_value(); }
    QString provincePickerLabel() const;
    QString provincePickerAccessibleName() const;
    QString provincePickerTooltip() const;
    QString content() const;
    QString resultsTitle() const;
    QString provinceLoadingText() const;
    QString provinceStatusTitle() const;
    bool showsLayoutPicker() const;
    bool showsRefreshButton() const;
    bool showsProvincePicker() const;
    StationListModel *stations() { return &m_shown; }
    // The recommendations: the first 24 of the central state's list.
    QList<Station> recommendationStations() const;
    // The kept outcome when it belongs to the current request.
    const ProvinceOutcome *currentOutcome() const;

    // The grid's columns: as many 104-point columns with 14-point gaps as
    // fit, at least one; the width left over is shared by the columns.
    Q_INVOKABLE static int columnCount(qreal width);
    Q_INVOKABLE static qreal columnWidth(qreal width);

    Q_INVOKABLE void selectSource(const QString &source);
    Q_INVOKABLE void chooseProvince(const QString &name);
    Q_INVOKABLE void reloadProvince();
    Q_INVOKABLE void setViewMode(const QString &mode);
    Q_INVOKABLE bool isViewModeSelected(const QString &mode) const { return m_viewMode == mode; }
    Q_INVOKABLE void selectStation(int row);
    Q_INVOKABLE void rediscover();
    // The page came on screen or left it: the province load starts or is cancelled.
    Q_INVOKABLE void setPageVisible(bool visible);

Q_SIGNALS:
    void changed();

private:
    enum class Source { recommended, province };

    void restartProvinceTask();
    void finishProvinceLoad(const ProvinceRequest &request, ProvinceOutcome outcome);
    void refreshShownList();
    static QCoro::Task<void> loadProvince(QPointer<DiscoverPageModel> self, RadioBrowserService directory,
                                          ProvinceRequest request, CancellationToken cancellation);

    Collaborators m_collaborators;
    Source m_source = Source::recommended;
    QString m_provinceName;
    QString m_viewMode;
    int m_refreshCount = 0;
    bool m_pageVisible = false;
    std::optional<std::pair<ProvinceRequest, ProvinceOutcome>> m_kept;
    std::optional<ProvinceRequest> m_running;
    CancellationToken m_cancellation;
    QList<Station> m_recommendationSource;
    std::optional<QString> m_selectedStationID;
    std::function<bool(const Station &)> m_isFavorite;
    bool m_isPlaying = false;
    StationListModel m_shown;
};
