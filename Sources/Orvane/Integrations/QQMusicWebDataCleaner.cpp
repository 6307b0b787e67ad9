/*
 * Passes the clearing request on to the web profile, or does nothing once that profile is gone.
 */
#include "Integrations/QQMusicWebDataCleaner.h"

#include "Platform/WebLoginProfile.h"

QQMusicWebDataCleaner::QQMusicWebDataCleaner(WebLoginProfile *profile)
    : m_profile(profile)
{
}

QCoro::Task<void> QQMusicWebDataCleaner::clearQQMusicWebData()
{
    if (m_profile)
        m_profile->clearKeptData();
    co_return;
}
