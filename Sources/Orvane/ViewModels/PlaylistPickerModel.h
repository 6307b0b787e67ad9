#pragma once

#include "Integrations/MusicPlatformIntegrationState.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppState;
class RecognitionPlatformActions;

// What tells the NetEase Cloud Music picker from its QQ Music twin.
struct PlaylistPickerTwin
{
    QString platform; // "netease" or "qq": the main window's loadingMusicPlatform while adding
    QString title;
    QString refreshHelp;
    QString loadingText;
    QString logoName;
    QColor logoColor;
    QColor glowColor;
    QColor tileFrom; // the writable tile's gradient, at its opacities
    QColor tileTo;
    int z = 0;

    static const PlaylistPickerTwin &netEase();
    static const PlaylistPickerTwin &qqMusic();
};

// One playlist row of a picker.
struct PlaylistPickerRow
{
    QString id;
    QString name;
    QString trackCountText; // "12 首"
    QString ownerName;      // empty: none shown
    bool canAdd = false;
    bool isAdding = false;
    bool enabled = false;
    QString help;

    bool operator==(const PlaylistPickerRow &) const = default;
};

// What a picker shows of one picker state: the header's song line, then
// the loading row, the error box or the list (first that applies).
struct PlaylistPickerContent
{
    enum class Kind { loading, error, list };

    Kind kind = Kind::list;
    QString songLine; // "title · artist"
    QString errorMessage;
    QList<PlaylistPickerRow> rows;

    // `loadingPlatform`: the main window's running platform action, if any;
    // `addingID`: the playlist this picker is adding to, if any.
    template<typename Platform>
    static PlaylistPickerContent make(const IntegrationPlaylistPickerState<Platform> &state,
                                      const QString &loadingPlatform, const std::optional<QString> &addingID);
};

// The playlist picker overlay of one platform (both twins are this class).
// Choosing a playlist runs the window's add action: the recognised song's
// platform actions (their one busy slot, shared with the result card), which
// do nothing while any platform action runs, else mark the platform as
// running and the playlist as being added to until the central state's add
// has ended. Without platform actions (no result card is wired) the picker
// keeps that mark itself and adds through the central state.
class PlaylistPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window's account views")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString refreshHelp READ refreshHelp CONSTANT)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(QString logoName READ logoName CONSTANT)
    Q_PROPERTY(QColor logoColor READ logoColor CONSTANT)
    Q_PROPERTY(QColor glowColor READ glowColor CONSTANT)
    Q_PROPERTY(QColor tileFrom READ tileFrom CONSTANT)
    Q_PROPERTY(QColor tileTo READ tileTo CONSTANT)
    Q_PROPERTY(int z READ z CONSTANT)
    Q_PROPERTY(QString closeHelp READ closeHelp CONSTANT)
    // Whether the central state holds this platform's picker (the overlay is shown).
    Q_PROPERTY(bool active READ isActive NOTIFY changed)
    // "loading", "error" or "list".
    Q_PROPERTY(QString contentKind READ contentKind NOTIFY changed)
    Q_PROPERTY(QString songLine READ songLine NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
    // Maps with id, name, trackCountText, ownerName, canAdd, isAdding,
    // enabled, help and lockedMark (empty for writable playlists).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    enum class Platform { netEase, qqMusic };

    PlaylistPickerModel(Platform platform, AppState &state, QObject *parent = nullptr);

    // The window's platform actions, whose busy slot the picker shares.
    void setPlatformActions(RecognitionPlatformActions *actions);

    const PlaylistPickerTwin &twin() const;
    QString title() const { return twin().title; }
    QString refreshHelp() const { return twin().refreshHelp; }
    QString loadingText() const { return twin().loadingText; }
    QString logoName() const { return twin().logoName; }
    QColor logoColor() const { return twin().logoColor; }
    QColor glowColor() const { return twin().glowColor; }
    QColor tileFrom() const { return twin().tileFrom; }
    QColor tileTo() const { return twin().tileTo; }
    int z() const { return twin().z; }
    static QString closeHelp() { return QStringLiteral("关闭"); }
    bool isActive() const { return m_content.has_value(); }
    const std::optional<PlaylistPickerContent> &content() const { return m_content; }
    QString contentKind() const;
    QString songLine() const { return m_content ? m_content->songLine : QString(); }
    QString errorMessage() const { return m_content ? m_content->errorMessage : QString(); }
    bool refreshEnabled() const;
    QVariantList rows() const;
    std::optional<QString> addingID() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void close();
    Q_INVOKABLE void choose(const QString &playlistID);

Q_SIGNALS:
    void changed();

private:
    void update();
    QString loadingPlatform() const;
    template<typename Integration>
    void chooseIn(const IntegrationPlaylistPickerState<Integration> &state, const QString &playlistID);

    Platform m_platform;
    QPointer<AppState> m_state;
    QPointer<RecognitionPlatformActions> m_actions;
    std::optional<QString> m_addingID; // without platform actions
    std::optional<PlaylistPickerContent> m_content;
};
