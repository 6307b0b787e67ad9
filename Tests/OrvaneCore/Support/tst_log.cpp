// The logging facade: where the application's lines go, and the text of a
// caught error.

#include "OrvaneCore/Support/Errors.h"
#include "OrvaneCore/Support/Log.h"

#include "Support/OutputCapture.h"
#include "Support/TestMain.h"

#include <QMutex>
#include <QTest>

#include <stdexcept>
#include <thread>
#include <vector>

Q_DECLARE_METATYPE(std::exception_ptr)

Q_LOGGING_CATEGORY(lcElsewhere, "elsewhere.test")

namespace {

QMutex forwardedMutex;
QStringList forwarded;

void collectForwarded(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const QMutexLocker lock(&forwardedMutex);
    forwarded.append(message);
}

} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orvaneLinesGoToStandardOutput();
    void describedErrors_data();
    void describedErrors();
};

void TestLog::orvaneLinesGoToStandardOutput()
{
    const QtMessageHandler testHandler = qInstallMessageHandler(collectForwarded);
    QByteArray written;
    {
        TestSupport::OutputCapture output(stdout);
        Log::writeToStandardOutput();
        Log::info(lcRadio, QStringLiteral("RadioBrowser: 电台"));
        Log::warning(lcRecognition, QStringLiteral("StreamSampler: Error - 请求超时"));
        qCWarning(lcElsewhere, "not ours");
        // Lines from several threads stay whole.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 100; ++i)
                    Log::info(lcLyrics, QStringLiteral("thread %1 line %2").arg(t).arg(i));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        written = output.finish();
    }
    qInstallMessageHandler(testHandler);

    const QList<QByteArray> lines = written.split('\n');
    QCOMPARE(lines.size(), 2 + 400 + 1); // the last piece follows the last line break
    QCOMPARE(QString::fromUtf8(lines.at(0)), QStringLiteral("RadioBrowser: 电台"));
    QCOMPARE(QString::fromUtf8(lines.at(1)), QStringLiteral("StreamSampler: Error - 请求超时"));
    QVERIFY(lines.last().isEmpty());
    for (qsizetype i = 2; i < lines.size() - 1; ++i)
        QVERIFY2(lines.at(i).startsWith("thread ") && lines.at(i).contains(" line "), lines.at(i).constData());
    // Other categories go on to the handler installed before.
    const QMutexLocker lock(&forwardedMutex);
    QCOMPARE(forwarded, QStringList{QStringLiteral("not ours")});
}

void TestLog::describedErrors_data()
{
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("text");

    QTest::newRow("system error") << std::make_exception_ptr(DecodingError(QStringLiteral("name"), QStringLiteral("missing")))
                                  << DecodingError(QStringLiteral("name"), QStringLiteral("missing")).description();
    QTest::newRow("standard exception") << std::make_exception_ptr(std::runtime_error("disk full"))
                                        << QStringLiteral("disk full");
    QTest::newRow("anything else") << std::make_exception_ptr(42) << QStringLiteral("unknown error");
    QTest::newRow("none") << std::exception_ptr() << QStringLiteral("no error");
}

void TestLog::describedErrors()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, text);

    QCOMPARE(Log::describe(error), text);
}

ORVANE_TEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
