#pragma once

#include "Support/CategoryLog.h"
#include "Support/FakeMusicPlatforms.h"

#include "OrvaneCore/Lyrics/ArtistAliasRegistryProviding.h"
#include "OrvaneCore/Lyrics/MusicPlatformService.h"
#include "OrvaneCore/Support/Timestamp.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QStringList>

#include <memory>

namespace TestSupport {

// Answers with the registry it holds and counts the calls.
class StaticAliasProvider : public ArtistAliasRegistryProviding
{
public:
    explicit StaticAliasProvider(ArtistAliasRegistry registry = ArtistAliasRegistry::bundledFallback());
    QCoro::Task<ArtistAliasRegistry> registry() override;
    int calls() const { return m_calls; }

    // A registry of one group: the canonical name first, then its aliases.
    static ArtistAliasRegistry groups(const QList<QStringList> &groups);

private:
    ArtistAliasRegistry m_registry;
    int m_calls = 0;
};

// A clock that moves on by a fixed step each time it is read.
class SteppingClock final : public Clock
{
public:
    explicit SteppingClock(double step) : m_step(step) {}
    Timestamp now() const override
    {
        m_now = m_now.addingSeconds(m_step);
        return m_now;
    }

private:
    double m_step;
    mutable Timestamp m_now{800000000};
};

// The three fake platforms, a music-platform service sending every request
// to them, its log handler's lines and the category's messages.
struct MusicPlatformTestService
{
    explicit MusicPlatformTestService(ArtistAliasRegistry aliases = ArtistAliasRegistry::bundledFallback(),
                                      const Clock *clock = nullptr);

    QStringList lines() const;
    // The lines that start with "MusicPlatformService: <stage>耗时: ".
    QStringList timingLines(const QString &stage) const;
    void clearLines();

    FakeQQMusicServer qqMusic;
    FakeNetEaseServer netEase;
    FakeITunesServer iTunes;
    QNetworkAccessManager network; // no proxy: the fakes are local
    StaticAliasProvider aliasProvider;
    FixedClock fixedClock{Timestamp{800000000}};
    CategoryLog categoryLog{"orvane.lyrics"};
    std::shared_ptr<QStringList> logged = std::make_shared<QStringList>();
    std::unique_ptr<MusicPlatformService> service;
};

} // namespace TestSupport
