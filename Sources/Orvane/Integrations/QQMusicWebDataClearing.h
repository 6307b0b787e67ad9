#pragma once

#include <QCoroTask>

// Removes what QQ's web login left in the application's web store, when the
// listener ends the QQ Music link. Never fails.
class QQMusicWebDataClearing
{
public:
    virtual ~QQMusicWebDataClearing() = default;
    virtual QCoro::Task<void> clearQQMusicWebData() = 0;
};
