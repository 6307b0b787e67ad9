// Drawing the share cards at two pixels per point: a song card with a cover,
// the QR code and a long Chinese title, and a full song-insight card. Each
// should take well under 50 ms on one core.
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_sharecard

#include "Share/ShareCardRenderer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

// Times the drawing of two kinds of share card, each built once before its timed loop and then
// rendered again and again at scale 2. Both benchmarks take their renderer from one helper that
// fixes the clock, the time zone and the random source, and both use the same generated cover. The
// program's entry point sets up the Qt platform and the thread limit before any card is drawn.
const QTimeZone shanghai("Asia/Shanghai");

ShareCardRenderer renderer()
{
    // Starts from the system options and replaces three of them; whatever else they hold stays as
    // the system gives it.
    ShareCardRenderOptions options = ShareCardRenderOptions::system();
    options.now = [] { return QDateTime(QDate(2026, 1, 1), QTime(8, 0), shanghai); };
    options.timeZone = shanghai;
    // Each call returns a fresh generator with the same seed, so every rendering starts from the
    // same random sequence instead of continuing the last one.
    options.makeRandom = [] { return QRandomGenerator(11); };
    return ShareCardRenderer(options);
}

QImage cover()
{
    QImage image(1024, 683, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1024, 683);
    gradient.setColorAt(0, QColor(0x20, 0x40, 0x90));
    gradient.setColorAt(1, QColor(0xE0, 0x60, 0x30));
    // A new QImage has undefined pixels, so the fill has to cover the whole rectangle.
    painter.fillRect(image.rect(), gradient);
    return image;
}

void songCard(benchmark::State &state)
{
    const ShareCardRenderer cards = renderer();
    // Eight repeats of an 11-character phrase give a title of 88 characters.
    QString title;
    for (int i = 0; i < 8; ++i)
        title += QStringLiteral("故事的小黄花从出生那年");
    const ShareCardView card = ShareCardView::make(title, QStringLiteral("周杰伦"), QStringLiteral("叶惠美"), cover(),
                                                   QStringLiteral("Hit FM 88.7"), QDateTime::currentDateTime(),
                                                   QDateTime(QDate(2003, 7, 31), QTime(0, 0), shanghai), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(cards.renderSongCard(card, 2));
}

void insightCard(benchmark::State &state)
{
    const ShareCardRenderer cards = renderer();
    SongInsightShareCardView card;
    card.title = QStringLiteral("晴天");
    card.artist = QStringLiteral("周杰伦");
    card.artworkImage = cover();
    card.releaseDate = QDateTime(QDate(2003, 7, 31), QTime(0, 0), shanghai);
    card.includesQRCode = true;
    // Four roles times three names make 12 credits, with each name appearing under every role.
    for (const char *role : {"作词", "作曲", "编曲", "制作人"}) {
        for (const char *name : {"周杰伦", "方文山", "钟兴民"}) {
            SongInsightCredit credit;
            credit.role = QString::fromUtf8(role);
            credit.name = QString::fromUtf8(name);
            card.payload.credits.append(credit);
        }
    }
    for (int i = 0; i < 4; ++i) {
        SongInsightCreatorWork work;
        work.role = i % 2 ? QStringLiteral("作曲") : QStringLiteral("作词");
        work.creator = i % 2 ? QStringLiteral("周杰伦") : QStringLiteral("方文山");
        work.title = QStringLiteral("作品 %1").arg(i);
        work.artist = QStringLiteral("周杰伦");
        card.payload.creatorWorks.append(work);
    }
    // One Han character repeated 260 times, a long text without spaces or punctuation.
    card.payload.story = QString(260, QChar(0x6545));
    for (auto _ : state)
        benchmark::DoNotOptimize(cards.renderSongInsightCard(card, 2));
}

} // namespace

// Registration happens before main() runs, but the function bodies run only from
// RunSpecifiedBenchmarks(), when the QGuiApplication that text drawing needs exists.
BENCHMARK(songCard)->Unit(benchmark::kMillisecond);
BENCHMARK(insightCard)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to come before the QGuiApplication, which picks its platform plugin while it is
    // constructed. A value set by the caller is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // One core: nothing of the drawing may hide on other threads.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
