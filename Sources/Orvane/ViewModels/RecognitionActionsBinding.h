#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppState;
class DesktopServices;
class MainWindowModel;
class RecognitionPlatformActions;
class RecognitionPlatformLookups;
class RecognitionShare;
class ShareCardRendering;

// The recognised-song actions as the main window uses them: the result card
// made from the central state's now-playing values, the central state's
// library operations and its clearRecognitionDisplay, the shared
// music-platform service for the look-ups, and the share routine over the
// share-card generator and the central state's song. Hands both to the
// window's model.
class RecognitionActionsBinding : public QObject
{
    Q_OBJECT
public:
    struct Overrides
    {
        std::shared_ptr<RecognitionPlatformLookups> lookups; // empty: the shared service
        std::shared_ptr<DesktopServices> desktop;            // empty: the system's
        std::shared_ptr<ShareCardRendering> shareCards;      // empty: the share-card generator
    };

    RecognitionActionsBinding(AppState &appState, MainWindowModel &model, Overrides overrides = {},
                              QObject *parent = nullptr);
    ~RecognitionActionsBinding() override;

    RecognitionPlatformActions &actions() { return *m_actions; }
    RecognitionShare &share() { return *m_share; }

private:
    void refreshCard();

    QPointer<AppState> m_appState;
    MainWindowModel &m_model;
    std::unique_ptr<RecognitionShare> m_share;
    std::unique_ptr<RecognitionPlatformActions> m_actions;
};
