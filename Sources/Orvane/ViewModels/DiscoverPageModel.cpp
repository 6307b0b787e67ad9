/*
 * Switches a page between a recommended list and one province's stations. Changes of source,
 * province, refresh count or visibility go through restartProvinceTask, which compares the request
 * derived from the current state with the running load and the kept outcome, then leaves, cancels
 * or starts a load. A finished load returns through finishProvinceLoad, and refreshShownList
 * copies the matching stations into the list model. Titles and flags are computed from that state
 * on each read, so changed() must follow every change to it.
 */
#include "ViewModels/DiscoverPageModel.h"

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/KeyValueStore.h"

#include <QPointer>

#include <cmath>

namespace {

const QString recommendedTitle = QStringLiteral("推荐电台");
const QString provinceTitle = QStringLiteral("本省电台");
const QString gridMode = QStringLiteral("grid");

constexpr qreal gridColumnMinimum = 104;
constexpr qreal gridColumnGap = 14;

} // namespace

DiscoverPageModel::DiscoverPageModel(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_collaborators(std::move(collaborators))
{
    if (m_collaborators.settings) {
        // The stored name isn't checked here. provinceRequest looks it up among the regions, so an
        // unlisted name gives no request and the page asks for a province.
        m_provinceName = m_collaborators.settings->stringValue(provinceNameKey).value_or(QString());
        m_viewMode = m_collaborators.settings->stringValue(viewModeKey).value_or(gridMode);
    } else {
        m_viewMode = gridMode;
    }
}

DiscoverPageModel::~DiscoverPageModel()
{
    // The coroutine can outlive the model, so its request is told to stop here.
    m_cancellation.cancel();
}

void DiscoverPageModel::setRecommendationSource(const QList<Station> &stations)
{
    m_recommendationSource = stations;
    refreshShownList();
    Q_EMIT changed();
}

void DiscoverPageModel::setFavorites(std::function<bool(const Station &)> isFavorite)
{
    m_isFavorite = std::move(isFavorite);
    refreshShownList();
}

// The values are also stored because refreshShownList passes them along whenever it fills the list
// again.
void DiscoverPageModel::setRowState(const std::optional<QString> &selectedStationID, bool isPlaying)
{
    m_selectedStationID = selectedStationID;
    m_isPlaying = isPlaying;
    m_shown.setRowState(selectedStationID, isPlaying);
}

QString DiscoverPageModel::source() const
{
    return m_source == Source::province ? QStringLiteral("province") : QStringLiteral("recommended");
}

QStringList DiscoverPageModel::sources()
{
    return {recommendedTitle, provinceTitle};
}

QStringList DiscoverPageModel::regionNames()
{
    QStringList names;
    for (const ProvinceRadioRegion &region : ProvinceRadioRegion::all())
        names.append(region.name);
    return names;
}

// Built afresh from the source, name and refresh count on each call; the other methods compare it
// by value to decide whether a load or outcome is still current.
std::optional<DiscoverPageModel::ProvinceRequest> DiscoverPageModel::provinceRequest() const
{
    if (m_source != Source::province)
        return std::nullopt;
    for (const ProvinceRadioRegion &region : ProvinceRadioRegion::all()) {
        if (region.name == m_provinceName)
            return ProvinceRequest{region, m_refreshCount};
    }
    return std::nullopt;
}

// The pointer leads into m_kept, so it is valid only until the next finished load replaces that
// value.
const DiscoverPageModel::ProvinceOutcome *DiscoverPageModel::currentOutcome() const
{
    const auto request = provinceRequest();
    if (!request || !m_kept || m_kept->first != *request)
        return nullptr;
    return &m_kept->second;
}

QString DiscoverPageModel::provincePickerLabel() const
{
    const auto request = provinceRequest();
    return request ? request->region.name : QStringLiteral("选择省份");
}

QString DiscoverPageModel::provincePickerAccessibleName() const
{
    const auto request = provinceRequest();
    return request ? QStringLiteral("切换省份，当前") + request->region.name : QStringLiteral("选择省份");
}

QString DiscoverPageModel::provincePickerTooltip() const
{
    return provinceRequest() ? QStringLiteral("切换省份") : QStringLiteral("选择省份");
}

// The order of the checks matters: a missing request is told apart from a missing outcome, and a
// failure is ruled out before std::get reads the list, which would throw on the other alternative.
QString DiscoverPageModel::content() const
{
    if (m_source == Source::recommended)
        return recommendationStations().isEmpty() ? QStringLiteral("recommendedEmpty") : QStringLiteral("recommended");
    if (!provinceRequest())
        return QStringLiteral("pickProvince");
    const ProvinceOutcome *outcome = currentOutcome();
    if (!outcome)
        return QStringLiteral("loading");
    if (std::holds_alternative<std::exception_ptr>(*outcome))
        return QStringLiteral("failed");
    return std::get<QList<Station>>(*outcome).isEmpty() ? QStringLiteral("empty") : QStringLiteral("stations");
}

QString DiscoverPageModel::resultsTitle() const
{
    if (m_source == Source::recommended)
        return recommendedTitle;
    const auto request = provinceRequest();
    return request ? request->region.name + QStringLiteral(" · ") + provinceTitle : QString();
}

QString DiscoverPageModel::provinceLoadingText() const
{
    const auto request = provinceRequest();
    return request ? QStringLiteral("正在加载") + request->region.name + QStringLiteral("电台…") : QString();
}

QString DiscoverPageModel::provinceStatusTitle() const
{
    const QString kind = content();
    const auto request = provinceRequest();
    if (kind == QStringLiteral("pickProvince"))
        return QStringLiteral("收听省内电台");
    if (kind == QStringLiteral("failed") && request)
        return QStringLiteral("无法加载") + request->region.name + QStringLiteral("电台");
    if (kind == QStringLiteral("empty") && request)
        return request->region.name + QStringLiteral("暂无可播放电台");
    return {};
}

bool DiscoverPageModel::showsLayoutPicker() const
{
    const QString kind = content();
    return kind == QStringLiteral("recommended") || kind == QStringLiteral("stations");
}

// For a province the button needs an outcome of any kind, so a failed or empty result can be
// retried, while a load in progress hides it.
bool DiscoverPageModel::showsRefreshButton() const
{
    if (m_source == Source::recommended)
        return !recommendationStations().isEmpty();
    return provinceRequest() && currentOutcome();
}

bool DiscoverPageModel::showsProvincePicker() const
{
    return m_source == Source::province && provinceRequest();
}

QList<Station> DiscoverPageModel::recommendationStations() const
{
    return m_recommendationSource.mid(0, recommendationLimit);
}

int DiscoverPageModel::columnCount(qreal width)
{
    if (!std::isfinite(width) || width <= 0)
        return 1;
    // Adding one gap to the width makes each column cost 118, since the last column has no gap
    // after it. A width of 340 gives 354 / 118 = 3 columns; a width of 50 gives 0, raised to 1.
    return std::max(1, int(std::floor((width + gridColumnGap) / (gridColumnMinimum + gridColumnGap))));
}

qreal DiscoverPageModel::columnWidth(qreal width)
{
    const int columns = columnCount(width);
    if (!std::isfinite(width) || width <= 0)
        return gridColumnMinimum;
    // For a width of 400 there are 3 columns and 2 gaps, so each column gets (400 - 28) / 3 = 124.
    // A single column takes the whole width, even below 104.
    return (width - gridColumnGap * (columns - 1)) / columns;
}

// Takes either the key or the displayed title of the province source; any other text selects the
// recommendations.
void DiscoverPageModel::selectSource(const QString &source)
{
    const Source next = source == QStringLiteral("province") || source == provinceTitle ? Source::province
                                                                                       : Source::recommended;
    if (next == m_source)
        return;
    m_source = next;
    restartProvinceTask();
}

// Leaves the source as it is: while recommendations are shown, the name is only stored and no load
// starts.
void DiscoverPageModel::chooseProvince(const QString &name)
{
    if (name == m_provinceName || !regionNames().contains(name))
        return;
    m_provinceName = name;
    if (m_collaborators.settings)
        m_collaborators.settings->setValue(provinceNameKey, name);
    restartProvinceTask();
}

void DiscoverPageModel::reloadProvince()
{
    if (!provinceRequest())
        return;
    // The new count makes the request differ from the kept one. With an outcome kept for count 0,
    // count 1 finds none, so content() turns to "loading" and a new load can start.
    ++m_refreshCount;
    restartProvinceTask();
}

void DiscoverPageModel::setViewMode(const QString &mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    if (m_collaborators.settings)
        m_collaborators.settings->setValue(viewModeKey, mode);
    Q_EMIT changed();
}

void DiscoverPageModel::selectStation(int row)
{
    const auto station = m_shown.station(row);
    if (!station || !m_collaborators.selectStation)
        return;
    m_collaborators.selectStation(*station, m_shown.stations(), resultsTitle());
}

void DiscoverPageModel::rediscover()
{
    if (m_collaborators.rediscover)
        m_collaborators.rediscover();
}

void DiscoverPageModel::setPageVisible(bool visible)
{
    if (visible == m_pageVisible)
        return;
    m_pageVisible = visible;
    restartProvinceTask();
}

// Safe to call after any state change: a load for the same request on a visible page goes on
// undisturbed. A kept failure also counts as an outcome, so it isn't retried until the request
// changes.
void DiscoverPageModel::restartProvinceTask()
{
    const auto request = provinceRequest();
    const bool keepsRunning = m_pageVisible && request && m_running && *m_running == *request;
    if (!keepsRunning) {
        m_cancellation.cancel();
        m_running.reset();
        if (m_pageVisible && request && !currentOutcome()) {
            // The previous token has just been cancelled, and a load started with it would discard
            // its result.
            m_cancellation = CancellationToken();
            // Set before the call because a QCoro task starts at once and may finish before
            // returning; set afterwards, it would mark a finished load as running.
            m_running = *request;
            loadProvince(QPointer<DiscoverPageModel>(this), m_collaborators.directory, *request, m_cancellation);
        }
    }
    // The list is filled before the signal, so views that react to changed() find rows that fit
    // the new content.
    refreshShownList();
    Q_EMIT changed();
}

// Static, with parameters taken by value: they live in the coroutine frame, so nothing depends on
// the model while the request is pending.
QCoro::Task<void> DiscoverPageModel::loadProvince(QPointer<DiscoverPageModel> self, RadioBrowserService directory,
                                                  ProvinceRequest request, CancellationToken cancellation)
{
    ProvinceOutcome outcome;
    try {
        outcome = co_await directory.stations(request.region, provinceStationLimit, cancellation);
    } catch (...) {
        // The failure is kept as a value, which lets content() report it later.
        outcome = std::current_exception();
    }
    // A cancelled run stores nothing, whatever its request returned.
    if (!self || cancellation.isCancelled())
        co_return;
    self->finishProvinceLoad(request, std::move(outcome));
}

void DiscoverPageModel::finishProvinceLoad(const ProvinceRequest &request, ProvinceOutcome outcome)
{
    // Clearing m_running leaves the request intact, since the reference points to the coroutine's
    // own copy.
    if (m_running && *m_running == request)
        m_running.reset();
    m_kept.emplace(request, std::move(outcome));
    refreshShownList();
    Q_EMIT changed();
}

// While a province is loading, has failed or isn't chosen, the list is emptied, so no rows of an
// earlier request remain.
void DiscoverPageModel::refreshShownList()
{
    QList<Station> shown;
    if (m_source == Source::recommended) {
        shown = recommendationStations();
    } else if (const ProvinceOutcome *outcome = currentOutcome()) {
        if (const auto *stations = std::get_if<QList<Station>>(outcome))
            shown = *stations;
    }
    m_shown.setStations(shown, m_selectedStationID, m_isFavorite, m_isPlaying);
}
