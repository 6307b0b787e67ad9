#include "App/RendererCacheRelease.h"
#include "Orvane/State/AppStateTestSupport.h"
#include "Support/TestMain.h"

#include <QtTest>

using AppStateTesting::ManualTimers;

class RendererCacheReleaseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each step is whether a card shows after a change of the cards; the
    // release comes once the last card has left and its fade has ended.
    void releasesOnceAfterTheCardsLeft_data()
    {
        QTest::addColumn<QList<bool>>("changes");
        QTest::addColumn<int>("releases");

        QTest::newRow("progress card shown, then gone") << QList<bool>{true, false} << 1;
        // The progress card goes, the failure card takes its place, the
        // listener dismisses it: one closing.
        QTest::newRow("progress, failure, dismissed") << QList<bool>{true, false, true, true, false} << 1;
        QTest::newRow("a card still shows") << QList<bool>{true, false, true} << 0;
        QTest::newRow("no card ever shown") << QList<bool>{false, false} << 0;
        QTest::newRow("the card's own changes, then gone") << QList<bool>{true, true, true, false, false} << 1;
    }
    void releasesOnceAfterTheCardsLeft()
    {
        QFETCH(QList<bool>, changes);
        QFETCH(int, releases);

        ManualTimers timers;
        int released = 0;
        RendererCacheRelease release(timers, [&] { ++released; });
        for (const bool cardShown : changes)
            release.cardsChanged(cardShown);
        QCOMPARE(release.isWaiting(), releases > 0);
        QCOMPARE(released, 0);

        while (timers.fire(RendererCacheRelease::afterLeaving))
            ;
        QCOMPARE(released, releases);
        QVERIFY(!release.isWaiting());

        // With no card left, a further change that shows none asks nothing;
        // with one still showing, its leaving is a closing of its own.
        release.cardsChanged(false);
        QCOMPARE(release.isWaiting(), changes.constLast());
    }

    // A card that comes back during the wait (a retry from the failure
    // card) keeps what it needs; its own closing releases once.
    void aCardBackBeforeTheReleaseWaitsForItsClosing()
    {
        ManualTimers timers;
        int released = 0;
        RendererCacheRelease release(timers, [&] { ++released; });
        release.cardsChanged(true);
        release.cardsChanged(false);
        QVERIFY(release.isWaiting());
        release.cardsChanged(true);
        QVERIFY(!release.isWaiting());
        QVERIFY(!timers.fire(RendererCacheRelease::afterLeaving));
        QCOMPARE(released, 0);

        release.cardsChanged(false);
        QVERIFY(timers.fire(RendererCacheRelease::afterLeaving));
        QCOMPARE(released, 1);

        // A second recognition is a closing of its own.
        release.cardsChanged(true);
        release.cardsChanged(false);
        QVERIFY(timers.fire(RendererCacheRelease::afterLeaving));
        QCOMPARE(released, 2);
    }
};

ORVANE_TEST_GUILESS_MAIN(RendererCacheReleaseTest)
#include "tst_renderercacherelease.moc"
