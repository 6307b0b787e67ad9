// The ranked sequence against a plain list doing the same edits.

#include "OrvaneCore/Support/RankedSequence.h"

#include "Support/TestMain.h"

#include <QList>
#include <QRandomGenerator>
#include <QTest>

class TestRankedSequence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editsMatchAPlainList_data();
    void editsMatchAPlainList();
};

void TestRankedSequence::editsMatchAPlainList_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("removalsInTen"); // how many edits in ten are removals

    QTest::newRow("growing") << 1u << 3000 << 2;
    QTest::newRow("even") << 2u << 3000 << 5;
    QTest::newRow("emptied again and again") << 3u << 3000 << 7;
}

void TestRankedSequence::editsMatchAPlainList()
{
    QFETCH(quint32, seed);
    QFETCH(int, edits);
    QFETCH(int, removalsInTen);
    QRandomGenerator random(seed);
    RankedSequence sequence;
    QList<qsizetype> model;
    for (int edit = 0; edit < edits; ++edit) {
        if (!model.isEmpty() && int(random.bounded(10)) < removalsInTen) {
            // Front, back and middle all come up.
            const qsizetype at = qsizetype(random.bounded(quint32(model.size())));
            sequence.remove(model.takeAt(at));
        } else {
            const qsizetype at = qsizetype(random.bounded(quint32(model.size() + 1)));
            model.insert(at, sequence.insert(at));
        }
        QCOMPARE(sequence.size(), model.size());
        if (!model.isEmpty()) {
            const qsizetype probe = qsizetype(random.bounded(quint32(model.size())));
            QCOMPARE(sequence.position(model.at(probe)), probe);
        }
    }
    QCOMPARE(sequence.handles(), model);
    for (qsizetype i = 0; i < model.size(); ++i)
        QCOMPARE(sequence.position(model.at(i)), i);
}

ORVANE_TEST_GUILESS_MAIN(TestRankedSequence)
#include "tst_rankedsequence.moc"
