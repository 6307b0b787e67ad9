/*
 * Checks a playback queue, which holds a list of stations and at most one selected id, and steps
 * through the list in a circle. Construction settles the first selection, selectStation() jumps by
 * id, and selectNext() and selectPrevious() move the selection and return the station they
 * reached. The selection is remembered as an id rather than a position, which decides what happens
 * when ids repeat. Every test builds its own queue.
 */
#include "OrvaneCore/Playback/PlaybackQueue.h"

#include "Support/TestMain.h"
#include "Support/TestStation.h"

#include <QtTest>

namespace {

// An empty name falls back to the id, so only the duplicate-id test has to tell names apart.
Station station(const QString &id, const QString &name = QString())
{
    return TestSupport::makeStation(id, name.isEmpty() ? id : name, QStringLiteral("http://example.com/") + id);
}

const QList<Station> abc{station(QStringLiteral("A")), station(QStringLiteral("B")), station(QStringLiteral("C"))};

// Turns "no station" into a text that no test id uses, so an empty result can be compared with a
// table cell.
QString idOf(const std::optional<Station> &station)
{
    return station ? station->id : QStringLiteral("<none>");
}

} // namespace

class PlaybackQueueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A known id beats the flag. The flag matters only when no usable id was given, and then picks
    // the first station, or nothing if the list is empty.
    void construction_data()
    {
        QTest::addColumn<QList<Station>>("stations");
        QTest::addColumn<QString>("requested"); // "" = none requested
        QTest::addColumn<bool>("selectFirst");
        QTest::addColumn<QString>("selected");  // "<none>" = no selection

        QTest::newRow("empty, flag set") << QList<Station>() << "A" << true << "<none>";
        QTest::newRow("empty, flag clear") << QList<Station>() << "" << false << "<none>";
        QTest::newRow("known id kept over the flag") << abc << "B" << true << "B";
        QTest::newRow("unknown id, flag set") << abc << "Z" << true << "A";
        QTest::newRow("unknown id, flag clear") << abc << "Z" << false << "<none>";
        QTest::newRow("no id, flag set") << abc << "" << true << "A";
        QTest::newRow("ids compare exactly") << abc << "b" << false << "<none>";
    }

    void construction()
    {
        QFETCH(QList<Station>, stations);
        QFETCH(QString, requested);
        QFETCH(bool, selectFirst);
        QFETCH(QString, selected);
        const PlaybackQueue queue(stations, requested.isEmpty() ? std::nullopt : std::optional(requested), selectFirst);
        QCOMPARE(queue.selectedStationID().value_or(QStringLiteral("<none>")), selected);
        // The selected id and the station looked up from it must agree, also when there is none.
        QCOMPARE(idOf(queue.currentStation()), selected);
    }

    void stepping_data()
    {
        QTest::addColumn<QList<Station>>("stations");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("previous");

        QTest::newRow("wraps forward from the last") << abc << "C" << "A" << "B";
        QTest::newRow("wraps back from the first") << abc << "A" << "B" << "C";
        // With no selection, stepping starts as if the first station were current: from A, forward
        // gives B and back wraps round to C.
        QTest::newRow("nothing selected") << abc << "" << "B" << "C";
        QTest::newRow("one station") << QList<Station>{station(QStringLiteral("A"))} << "A" << "A" << "A";
        QTest::newRow("one station, nothing selected") << QList<Station>{station(QStringLiteral("A"))} << "" << "A" << "A";
        QTest::newRow("empty") << QList<Station>() << "" << "<none>" << "<none>";
    }

    void stepping()
    {
        QFETCH(QList<Station>, stations);
        QFETCH(QString, selected);
        QFETCH(QString, next);
        QFETCH(QString, previous);
        const PlaybackQueue start(stations, selected.isEmpty() ? std::nullopt : std::optional(selected), false);

        // Each direction works on its own copy, so the backward step starts from the original
        // selection and not from where the forward step ended.
        PlaybackQueue forward = start;
        QCOMPARE(idOf(forward.selectNext()), next);
        // The step has to move the stored selection too, not just return the station.
        QCOMPARE(forward.selectedStationID().value_or(QStringLiteral("<none>")), next);

        PlaybackQueue backward = start;
        QCOMPARE(idOf(backward.selectPrevious()), previous);
        QCOMPARE(backward.selectedStationID().value_or(QStringLiteral("<none>")), previous);
    }

    void selectStationByID()
    {
        PlaybackQueue queue(abc, QStringLiteral("B"), false);
        // An unknown id returns nothing and leaves the earlier selection in place.
        QCOMPARE(idOf(queue.selectStation(QStringLiteral("Z"))), QStringLiteral("<none>"));
        QCOMPARE(queue.selectedStationID(), std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(idOf(queue.selectStation(QStringLiteral("C"))), QStringLiteral("C"));
        QCOMPARE(idOf(queue.currentStation()), QStringLiteral("C"));
    }

    void duplicateIDsUseTheFirstOccurrence()
    {
        // The positions are A, B, A, C, and both A entries share one id with different names.
        const QList<Station> stations{station(QStringLiteral("A"), QStringLiteral("first A")), station(QStringLiteral("B")),
                                      station(QStringLiteral("A"), QStringLiteral("second A")),
                                      station(QStringLiteral("C"))};
        PlaybackQueue queue(stations, QStringLiteral("A"), false);
        QCOMPARE(queue.currentStation()->name, QStringLiteral("first A"));
        QCOMPARE(queue.selectStation(QStringLiteral("A"))->name, QStringLiteral("first A"));
        // Forward from A always moves to the station after its first occurrence.
        QCOMPARE(idOf(queue.selectNext()), QStringLiteral("B"));
        // From B at index 1 the step reaches index 2, the second A. Only its id is stored, so the
        // next step starts again from index 0 and C is never reached by going forward.
        QCOMPARE(idOf(queue.selectNext()), QStringLiteral("A"));
        QCOMPARE(queue.currentStation()->name, QStringLiteral("first A"));
        QCOMPARE(idOf(queue.selectNext()), QStringLiteral("B"));
        // Back from C passes the second A, which is reported as the first one.
        queue.selectStation(QStringLiteral("C"));
        // The step returns the entry at the position it reached, while currentStation() looks up
        // the stored id and finds the first match.
        QCOMPARE(queue.selectPrevious()->name, QStringLiteral("second A"));
        QCOMPARE(queue.currentStation()->name, QStringLiteral("first A"));
    }

    void equality()
    {
        PlaybackQueue a(abc, QStringLiteral("A"), false);
        PlaybackQueue b(abc, QStringLiteral("A"), false);
        QCOMPARE(a, b);
        b.selectNext();
        QVERIFY(a != b);
        // Neither queue has a selection, so the difference must come from the station lists.
        QVERIFY(PlaybackQueue(abc, std::nullopt, false) != PlaybackQueue(abc.mid(0, 2), std::nullopt, false));
    }
};

ORVANE_TEST_GUILESS_MAIN(PlaybackQueueTest)
#include "tst_playbackqueue.moc"
