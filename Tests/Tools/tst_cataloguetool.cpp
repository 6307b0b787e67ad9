/*
 * Runs the catalogue tool as a separate process and checks its exit code, its output and the files
 * it leaves behind. initTestCase renders two synthetic songs and has the tool build a catalogue of
 * two recordings from them, which the later tests match against, copy or compare with. That shared
 * catalogue must keep exactly these two recordings, so a test that adds songs successfully works
 * on its own file in the same temporary folder. The tests with a data function run once for each
 * row of its table.
 */
#include "Platform/SignatureCatalogue.h"
#include "Support/AudioFixture.h"
#include "Support/CatalogueFiles.h"
#include "Support/SyntheticSong.h"
#include "Support/TempFolder.h"
#include "Support/TestMain.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using TestSupport::SyntheticSong;
namespace AudioFixture = TestSupport::AudioFixture;

namespace {

constexpr int rate = SyntheticSong::sampleRate;

struct Run
{
    // Stays at -1 when the tool could not be started, crashed or ran out of time. No row expects
    // that value, so such a run fails the first comparison of the exit code.
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the tool has ended and returns what it printed, decoded as UTF-8 so that the
// Chinese titles can be compared as text.
Run runTool(const QStringList &arguments)
{
    QProcess process;
    // QStringLiteral needs a literal, so the macro must expand to a quoted string. The arguments
    // go to the process as a list without a shell, so spaces and non-ASCII titles need no quoting.
    process.start(QStringLiteral(ORVANE_CATALOGUE_TOOL), arguments);
    Run run;
    // waitForFinished also returns false when the process failed to start. After the 120 s limit
    // the early return destroys the QProcess, which kills a tool that is still running.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class CatalogueToolTest : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase, since every path used by the tests lies inside it. It must outlive
    // all the runs of the tool.
    std::unique_ptr<TestSupport::TempFolder> m_folder;
    // The rendered stereo samples are kept in memory, so excerpts are cut from the original sound
    // and not from a file that was already compressed once.
    std::vector<float> m_first;
    std::vector<float> m_second;
    // Full path of the same file that is read elsewhere as library/catalogue.sig relative to
    // m_folder. The two spellings must stay in step.
    QString m_catalogue;

    // The test's catalogue as a file of this version, or as an earlier
    // version wrote it.
    QByteArray catalogueOfVersion(quint32 version) const
    {
        // The current version is taken byte for byte as the tool wrote it. Any other version is
        // built from the loaded catalogue, so it describes the same two recordings.
        if (version == SignatureCatalogue::formatVersion)
            return m_folder->read(QStringLiteral("library/catalogue.sig"));
        return TestSupport::CatalogueFiles::earlierVersionFile(SignatureCatalogue::load(m_catalogue), version);
    }

private Q_SLOTS:
    // Two recordings added from different formats, one with full metadata.
    void initTestCase()
    {
        m_folder = std::make_unique<TestSupport::TempFolder>();
        m_first = SyntheticSong(301).renderStereo(30);
        m_second = SyntheticSong(302).renderStereo(30);
        const QString firstPath = m_folder->filePath(QStringLiteral("first.wav"));
        const QString secondPath = m_folder->filePath(QStringLiteral("second.mp3"));
        AudioFixture::encode(m_first, rate, 2, firstPath);
        AudioFixture::encode(m_second, rate, 2, secondPath, 192);
        // Nothing has been written at this path yet: the first add has to create the catalogue and
        // the second has to extend it.
        m_catalogue = m_folder->filePath(QStringLiteral("library/catalogue.sig"));

        Run run = runTool({QStringLiteral("add"), m_catalogue, firstPath, QStringLiteral("--title"),
                           QStringLiteral("夜空中最亮的星"), QStringLiteral("--artist"), QStringLiteral("逃跑计划")});
        QCOMPARE(run.exitCode, 0);
        run = runTool({QStringLiteral("add"), m_catalogue, secondPath, QStringLiteral("--title"), QStringLiteral("Second"),
                       QStringLiteral("--artist"), QStringLiteral("Band"), QStringLiteral("--artwork"),
                       QStringLiteral("https://example.com/cover.jpg"), QStringLiteral("--release-date"),
                       QStringLiteral("2011-05-06")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QStringLiteral("2 recordings")));

        // Reading the file back with the library shows that the metadata survived the command
        // line, the tool and the file format. Items keep the order in which they were added, which
        // the row index in matchesAFile relies on.
        const SignatureCatalogue catalogue = SignatureCatalogue::load(m_catalogue);
        QCOMPARE(catalogue.count(), 2);
        QCOMPARE(catalogue.items()[0].title, QStringLiteral("夜空中最亮的星"));
        QCOMPARE(catalogue.items()[0].artist, QStringLiteral("逃跑计划"));
        QCOMPARE(catalogue.items()[1].artworkURL, QUrl(QStringLiteral("https://example.com/cover.jpg")));
        // A release date given without a time is read back as midnight UTC.
        QCOMPARE(catalogue.items()[1].releaseDate->toIso8601(), QStringLiteral("2011-05-06T00:00:00Z"));
    }

    // The tool matches the last seconds of the file and gives the position
    // of the file's first sample.
    void matchesAFile_data()
    {
        QTest::addColumn<int>("song"); // 0, 1, or -1 for a song outside the catalogue
        // Where the excerpt begins in the recording, in seconds, and so also the offset the tool
        // should print.
        QTest::addColumn<double>("start");
        // Length of the finished audio file. The piece cut from the recording is this times the
        // speed.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<double>("speed");     // 1.02: played 2 % fast
        // Compared with the start of the output only, because offset and speed lines follow a
        // match and are checked separately.
        QTest::addColumn<QString>("expected"); // first lines of the output
        QTest::addColumn<QString>("speedLine"); // when not the speed itself

        QTest::newRow("m4a excerpt of the first") << 0 << 12.5 << 9.0 << "m4a" << QStringList() << 1.0
                                                  << "title: 夜空中最亮的星\nartist: 逃跑计划\n" << QString();
        QTest::newRow("aac excerpt of the second, 3 s window")
            << 1 << 20.0 << 6.0 << "aac" << QStringList({QStringLiteral("--window"), QStringLiteral("3")}) << 1.0
            << "title: Second\nartist: Band\n" << QString();
        // The skipped 4 s of the file cover 4.12 s of the recording.
        QTest::newRow("mp3 of the first, 3 % fast") << 0 << 6.0 << 9.0 << "mp3" << QStringList() << 1.03
                                                    << "title: 夜空中最亮的星\nartist: 逃跑计划\n" << QString();
        // Faster than the speeds searched: said so, not a speed at the edge
        // of the range as if it were the true one.
        QTest::newRow("mp3 of the second, 4 % fast") << 1 << 6.0 << 9.0 << "mp3" << QStringList() << 1.04
                                                     << "title: Second\nartist: Band\n"
                                                     << "speed: faster than +3.3 % (outside the range searched)";
        QTest::newRow("a song outside the catalogue") << -1 << 3.0 << 6.0 << "mp3" << QStringList() << 1.0 << "no match\n" << QString();
    }

    void matchesAFile()
    {
        QFETCH(int, song);
        QFETCH(double, start);
        QFETCH(double, seconds);
        QFETCH(QString, extension);
        QFETCH(QStringList, extra);
        QFETCH(double, speed);
        QFETCH(QString, expected);
        QFETCH(QString, speedLine);

        // The unknown song is rendered just long enough for its row, 3 + 6 = 9 s. That suffices
        // only at speed 1.0, since a faster row would need more than the rendered length.
        const auto source = song == 0 ? m_first : song == 1 ? m_second : SyntheticSong(399).renderStereo(start + seconds);
        const QString path = m_folder->filePath(QStringLiteral("excerpt.") + extension);
        // For the row at 3 % fast, 9 * 1.03 = 9.27 s are cut, from 6.0 to 15.27 s of the
        // recording, and then played in 9 s. Start plus this length must stay within the 30 s
        // rendered.
        auto excerpt = AudioFixture::excerpt(source, 2, rate, start, seconds * speed);
        // The speeds are literals from the table, so the exact comparison holds, and rows at
        // normal speed reach the encoder without a change of speed.
        if (speed != 1.0)
            excerpt = AudioFixture::playedAtSpeed(excerpt, 2, rate, speed, m_folder->path());
        // Rows with the same extension share one file name, so each row must encode its own
        // excerpt before it runs the tool.
        AudioFixture::encode(excerpt, rate, 2, path, 128);

        const Run run = runTool(QStringList({QStringLiteral("match"), m_catalogue, path}) + extra);
        // Finding no match is a valid answer and also exits with 0. Only the output tells the two
        // cases apart.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(expected), qPrintable(run.out));
        if (song < 0)
            return;
        // The multiline option lets ^ and $ match at each line of the output. Without it the
        // pattern would have to cover the whole text.
        static const QRegularExpression offsetLine(QStringLiteral("^offset: (-?[0-9]+\\.[0-9]{3}) s$"),
                                                   QRegularExpression::MultilineOption);
        const auto offset = offsetLine.match(run.out);
        QVERIFY2(offset.hasMatch(), qPrintable(run.out));
        // The tolerance is tight enough to notice a speed that was ignored. At 3 % fast the 4 s
        // skipped in the file are 4.12 s of the recording, so subtracting plain 4 s would give
        // 6.12 instead of 6.0 and fail.
        QVERIFY2(std::abs(offset.captured(1).toDouble() - start) < 0.1, qPrintable(run.out));
        if (!speedLine.isEmpty()) {
            // Splitting into lines makes this an exact comparison with one whole line, so extra
            // text on that line would fail too.
            QVERIFY2(run.out.split(QLatin1Char('\n')).contains(speedLine), qPrintable(run.out));
            return;
        }
        // The sign is required, also for a speed near zero, and so is exactly one decimal.
        static const QRegularExpression speedPattern(QStringLiteral("^speed: ([+-][0-9]+\\.[0-9]) %$"),
                                                     QRegularExpression::MultilineOption);
        const auto speedMatch = speedPattern.match(run.out);
        QVERIFY2(speedMatch.hasMatch(), qPrintable(run.out));
        // The factor is turned into percent first: 1.03 becomes 3, and any printed value from +2.5
        // to +3.5 is accepted.
        QVERIFY2(std::abs(speedMatch.captured(1).toDouble() - (speed - 1) * 100) <= 0.5, qPrintable(run.out));
    }

    // `info` names the format version after reading the whole file; a
    // catalogue of the version before is read (and written anew by the next
    // `add`), earlier ones are refused with what to do about them.
    void reportsTheFormatVersion_data()
    {
        QTest::addColumn<quint32>("version");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // a part of it

        // The output is compared in full here, so a new line printed by info must be added to
        // these rows. The two recordings came from two separate add commands and are still
        // expected to be reported as one part.
        QTest::newRow("this version") << SignatureCatalogue::formatVersion << 0
                                      << QStringLiteral("format version: %1\nrecordings: 2\nparts: 1\n").arg(SignatureCatalogue::formatVersion)
                                      << QString();
        // The earlier versions are written as plain numbers and do not move along with
        // formatVersion. The casts are needed because a value must have exactly the type of its
        // column.
        QTest::newRow("the version before") << quint32(3) << 0
                                            << QStringLiteral("format version: 3\nrecordings: 2\n"
                                                              "the next add writes it anew in format version %1\n")
                                                   .arg(SignatureCatalogue::formatVersion)
                                            << QString();
        // A refused version is still named on standard output before the tool exits with 1. The
        // hint on standard error has to mention the add command.
        QTest::newRow("the first version") << quint32(1) << 1 << QStringLiteral("format version: 1\n")
                                           << QStringLiteral("orvane-catalogue add");
        QTest::newRow("the second version") << quint32(2) << 1 << QStringLiteral("format version: 2\n")
                                            << QStringLiteral("orvane-catalogue add");
    }

    void reportsTheFormatVersion()
    {
        QFETCH(quint32, version);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        const QString path = m_folder->write(QStringLiteral("versioned.sig"), catalogueOfVersion(version));

        const Run run = runTool({QStringLiteral("info"), path});
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    }

    // Several files in one `add`: one title each, an artist for all; added
    // together as one new part. A catalogue of the version before is written
    // anew in the current one, nothing lost.
    void addsSeveralFiles_data()
    {
        QTest::addColumn<quint32>("version"); // of the catalogue added to
        QTest::newRow("to a catalogue of this version") << SignatureCatalogue::formatVersion;
        QTest::newRow("to a catalogue of the version before") << quint32(3);
    }

    void addsSeveralFiles()
    {
        QFETCH(quint32, version);
        // Taken from the shared catalogue and not from the copy, so both rows are held against the
        // same two items.
        const SignatureCatalogue before = SignatureCatalogue::load(m_catalogue);
        // The songs are added to a copy. Adding to the shared file would break the tests that
        // expect two recordings in it.
        const QString path = m_folder->write(QStringLiteral("growing.sig"), catalogueOfVersion(version));
        const QString third = m_folder->filePath(QStringLiteral("third.ogg"));
        const QString fourth = m_folder->filePath(QStringLiteral("fourth.wav"));
        // Kept in a variable because an excerpt of it is matched at the end, while the fourth song
        // is needed only as a file.
        const auto thirdSong = SyntheticSong(303).renderStereo(25);
        AudioFixture::encode(thirdSong, rate, 2, third, 128);
        AudioFixture::encode(SyntheticSong(304).renderStereo(25), rate, 2, fourth);

        // Titles belong to files by position: the first goes to third.ogg and the second to
        // fourth.wav. The checks on items 2 and 3 below depend on this order.
        const Run run = runTool({QStringLiteral("add"), path, third, fourth, QStringLiteral("--title"), QStringLiteral("第三首"),
                                 QStringLiteral("--title"), QStringLiteral("第四首"), QStringLiteral("--artist"),
                                 QStringLiteral("同一个乐队")});
        QCOMPARE(run.exitCode, 0);
        // Only the end is compared, since the notice about writing the file anew may come before
        // it. The count is the 2 recordings already there plus the 2 added.
        QVERIFY2(run.out.endsWith(QStringLiteral("4 recordings in %1\n").arg(path)), qPrintable(run.out));
        // Compares two truth values: the notice must appear for the older file and must be absent
        // for the current one.
        QCOMPARE(run.out.contains(QStringLiteral("written anew")), version != SignatureCatalogue::formatVersion);

        const SignatureCatalogue after = SignatureCatalogue::load(path);
        QCOMPARE(after.fileVersion(), SignatureCatalogue::formatVersion);
        QCOMPARE(after.count(), 4);
        // The old recordings must come first, in their old order and with equal contents, also
        // after a conversion from the older format.
        QCOMPARE(after.items().mid(0, 2), before.items());
        QCOMPARE(after.items()[2].title, QStringLiteral("第三首"));
        QCOMPARE(after.items()[3].title, QStringLiteral("第四首"));
        QCOMPARE(after.items()[3].artist, QStringLiteral("同一个乐队"));

        const QString excerpt = m_folder->filePath(QStringLiteral("third-excerpt.mp3"));
        AudioFixture::encode(AudioFixture::excerpt(thirdSong, 2, rate, 11, 6), rate, 2, excerpt, 128);
        // Matching 6 s from the middle of the third song shows that the added signatures can be
        // found by a search, which the metadata checks above cannot show.
        const Run match = runTool({QStringLiteral("match"), path, excerpt});
        QVERIFY2(match.out.startsWith(QStringLiteral("title: 第三首\nartist: 同一个乐队\n")), qPrintable(match.out));
    }

    void reportsErrors_data()
    {
        QTest::addColumn<QStringList>("arguments"); // CATALOGUE, AUDIO, DAMAGED stand for paths
        // In these rows 2 stands for a command line that is wrong in itself, and 1 for a proper
        // command that fails on one of its files.
        QTest::addColumn<int>("exitCode");

        QTest::newRow("unknown command") << QStringList({QStringLiteral("list"), QStringLiteral("CATALOGUE"),
                                                         QStringLiteral("AUDIO")})
                                         << 2;
        QTest::newRow("missing file argument") << QStringList({QStringLiteral("match"), QStringLiteral("CATALOGUE")}) << 2;
        QTest::newRow("add without a title") << QStringList({QStringLiteral("add"), QStringLiteral("CATALOGUE"),
                                                             QStringLiteral("AUDIO")})
                                             << 2;
        QTest::newRow("two files, one title")
            << QStringList({QStringLiteral("add"), QStringLiteral("CATALOGUE"), QStringLiteral("AUDIO"), QStringLiteral("AUDIO"),
                            QStringLiteral("--title"), QStringLiteral("T")})
            << 2;
        // The first file is good, so this row checks that add is all or nothing: the catalogue
        // must not keep the first recording when the second cannot be read.
        QTest::newRow("two files, the second unreadable")
            << QStringList({QStringLiteral("add"), QStringLiteral("CATALOGUE"), QStringLiteral("AUDIO"), QStringLiteral("NOWHERE"),
                            QStringLiteral("--title"), QStringLiteral("T"), QStringLiteral("--title"), QStringLiteral("U")})
            << 1;
        // File and title are valid here, so the scheme of the artwork URL is the only reason left
        // for refusing the command.
        QTest::newRow("artwork that is not a web URL")
            << QStringList({QStringLiteral("add"), QStringLiteral("CATALOGUE"), QStringLiteral("AUDIO"),
                            QStringLiteral("--title"), QStringLiteral("T"), QStringLiteral("--artwork"),
                            QStringLiteral("file:///etc/passwd")})
            << 2;
        QTest::newRow("no such catalogue") << QStringList({QStringLiteral("match"), QStringLiteral("NOWHERE"),
                                                           QStringLiteral("AUDIO")})
                                           << 1;
        QTest::newRow("no such audio file") << QStringList({QStringLiteral("match"), QStringLiteral("CATALOGUE"),
                                                            QStringLiteral("NOWHERE")})
                                            << 1;
        QTest::newRow("match against a damaged catalogue")
            << QStringList({QStringLiteral("match"), QStringLiteral("DAMAGED"), QStringLiteral("AUDIO")}) << 1;
        QTest::newRow("add to a damaged catalogue")
            << QStringList({QStringLiteral("add"), QStringLiteral("DAMAGED"), QStringLiteral("AUDIO"),
                            QStringLiteral("--title"), QStringLiteral("T")})
            << 1;
    }

    void reportsErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);

        const QString audio = m_folder->filePath(QStringLiteral("short.wav"));
        AudioFixture::encode(AudioFixture::excerpt(m_first, 2, rate, 0, 6), rate, 2, audio);
        // The length is passed because the data contains zero bytes. Without it QByteArray would
        // stop at the first one and keep only nine bytes.
        const QByteArray damagedBytes("ORVSIGC1\x01\x00\x00\x00 and then nothing that makes sense", 44);
        const QString damaged = m_folder->write(QStringLiteral("damaged.sig"), damagedBytes);
        // Read before the tool runs, so the comparison at the end can show any change made by the
        // failed command.
        const QByteArray catalogueBefore = m_folder->read(QStringLiteral("library/catalogue.sig"));

        // Replaces the placeholders in place, and only where a whole argument equals one. Nothing
        // creates the file that NOWHERE leads to, which is what makes those rows fail.
        for (auto &argument : arguments) {
            if (argument == QLatin1String("CATALOGUE"))
                argument = m_catalogue;
            else if (argument == QLatin1String("AUDIO"))
                argument = audio;
            else if (argument == QLatin1String("DAMAGED"))
                argument = damaged;
            else if (argument == QLatin1String("NOWHERE"))
                argument = m_folder->filePath(QStringLiteral("nowhere"));
        }
        const Run run = runTool(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // A failing command must explain itself on standard error and leave standard output empty,
        // so a script reading the output never takes an error for a result.
        QVERIFY(!run.err.isEmpty());
        QVERIFY(run.out.isEmpty());
        // Nothing is written over a catalogue when a command fails.
        QCOMPARE(m_folder->read(QStringLiteral("damaged.sig")), damagedBytes);
        QCOMPARE(m_folder->read(QStringLiteral("library/catalogue.sig")), catalogueBefore);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// after it. QtTest uses that code to find the private slots and runs the tests in the order of
// their declaration.
ORVANE_TEST_GUILESS_MAIN(CatalogueToolTest)
#include "tst_cataloguetool.moc"
