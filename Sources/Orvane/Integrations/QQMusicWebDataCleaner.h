#pragma once

#include "Integrations/QQMusicWebDataClearing.h"

#include <QPointer>

class WebLoginProfile;

// Removes the QQ web login's data: the QQ cookies and the HTTP cache of its
// web profile, and the cookies kept in the Secret Service (only those when no
// web view made the profile in this run). Never fails.
class QQMusicWebDataCleaner final : public QQMusicWebDataClearing
{
public:
    explicit QQMusicWebDataCleaner(WebLoginProfile *profile);
    QCoro::Task<void> clearQQMusicWebData() override;

private:
    QPointer<WebLoginProfile> m_profile;
};
