/*
 * Runs signature queries against a catalogue and turns hits, misses and catalogue or query errors
 * into one outcome value. A request carries its own copies of the path, the catalogue pointer and
 * the signature to a pool thread, where the query is checked, the catalogue is loaded if the
 * session was not given one, and the search runs. A watcher then brings the outcome back to the
 * session as a signal. Catalogues loaded by path sit in a process-wide table that sessions share,
 * so they are handed out as pointers to const.
 */
#include "Platform/SignatureSession.h"

#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Log.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent>

#include <map>
#include <mutex>

namespace {

constexpr double shortestQuerySeconds = 1.0;

// Catalogue files are read once per path and process; a file that could not
// be used is not tried again. A missing file (an error of its own, so that
// the listener learns there is no catalogue) is looked for again at every
// match, so a catalogue put in place later is picked up.
struct LoadedCatalogue
{
    // The two fields below are written only inside this flag's call and read after it, so they
    // need no lock of their own. A null catalogue after the call means the load failed and
    // `failure` says why.
    std::once_flag once;
    std::shared_ptr<const SignatureCatalogue> catalogue;
    QString failure;
};

std::shared_ptr<LoadedCatalogue> loadedCatalogue(const QString &path)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<LoadedCatalogue>> loaded;
    std::lock_guard lock(mutex);
    // The lock covers only this lookup, not the load, so a slow file does not hold up matches on
    // another path. The key is the path as spelled: two spellings of one file get two entries.
    auto &entry = loaded[path];
    if (!entry)
        entry = std::make_shared<LoadedCatalogue>();
    return entry;
}

std::shared_ptr<const SignatureCatalogue> emptyCatalogue()
{
    static const auto empty = std::make_shared<const SignatureCatalogue>();
    return empty;
}

std::shared_ptr<const SignatureCatalogue> catalogueAt(const QString &path)
{
    try {
        // Tested before the table is touched, so a missing file does not use up the entry's single
        // load. It runs on each call, so a file removed after loading also answers
        // `catalogueMissing`.
        if (!AtomicFile::exists(path))
            throw SignatureSessionError(SignatureSessionError::catalogueMissing, QStringLiteral("还没有识歌目录"));
    } catch (const FileError &error) {
        throw SignatureSessionError(SignatureSessionError::unavailable, error.description());
    }
    const auto entry = loadedCatalogue(path);
    // Threads that arrive during the first load wait here for it to end. Errors are caught inside
    // the call because an exception leaving it would keep the flag unset and the next match would
    // load again.
    std::call_once(entry->once, [&] {
        try {
            entry->catalogue = std::make_shared<const SignatureCatalogue>(SignatureCatalogue::load(path));
            Log::info(lcRecognition,
                      QStringLiteral("SignatureSession: 识歌目录已载入 (%1 首)").arg(entry->catalogue->count()));
        } catch (const OrvaneError &error) {
            entry->failure = error.description();
            Log::warning(lcRecognition,
                         QStringLiteral("SignatureSession: 识歌目录无法使用: %1 (%2)").arg(error.description(), path));
        }
    });
    if (!entry->catalogue)
        throw SignatureSessionError(SignatureSessionError::unavailable, entry->failure);
    return entry->catalogue;
}

bool isWellFormed(const std::vector<SpectralPeak> &peaks, quint32 frames)
{
    const SpectralPeak *previous = nullptr;
    for (const SpectralPeak &peak : peaks) {
        if (peak.frame >= frames || peak.bin >= AudioSignature::binLimit)
            return false;
        // Peaks must rise strictly by frame, then by bin. After frame 5, bin 10, the order allows
        // (5, 11) or (6, 0) but refuses (5, 9) and a repeated (5, 10).
        if (previous && (peak.frame < previous->frame || (peak.frame == previous->frame && peak.bin <= previous->bin)))
            return false;
        previous = &peak;
    }
    return true;
}

bool isWellFormed(const AudioSignature &signature)
{
    return isWellFormed(signature.peaks(), signature.frameCount())
           && isWellFormed(signature.finePeaks(), signature.frameCount());
}

SignatureMatchOutcome matchWith(const QString &path, std::shared_ptr<const SignatureCatalogue> catalogue,
                                const AudioSignature &signature)
{
    SignatureMatchOutcome outcome;
    try {
        // The query is checked before the catalogue is fetched, so a bad query gets its own error
        // even when there is no catalogue file. Exactly one second is long enough.
        if (signature.duration() < shortestQuerySeconds)
            throw SignatureSessionError(SignatureSessionError::signatureDurationInvalid,
                                        QStringLiteral("音频太短，无法识别"));
        if (!isWellFormed(signature))
            throw SignatureSessionError(SignatureSessionError::signatureInvalid, QStringLiteral("音频签名无效"));
        if (!catalogue)
            catalogue = catalogueAt(path);
        auto items = catalogue->match(signature);
        // An empty result sets neither field, which is how a plain miss is told from an error.
        if (!items.isEmpty())
            outcome.match = SignatureMatch{std::move(items), signature};
    } catch (const SignatureCatalogueError &error) {
        // A damaged part of the file that opening it did not read.
        Log::warning(lcRecognition, QStringLiteral("SignatureSession: 识歌目录无法使用: %1 (%2)").arg(error.description(), error.detail()));
        outcome.error = SignatureSessionError(SignatureSessionError::unavailable, error.description());
    } catch (const SignatureSessionError &error) {
        outcome.error = error;
    }
    return outcome;
}

} // namespace

QString SignatureSessionError::errorDomain()
{
    return QStringLiteral("fm.orvane.AudioSignature");
}

SignatureSessionError::SignatureSessionError(int code, QString message)
    : m_code(code)
    , m_message(std::move(message))
{
}

SignatureSession::SignatureSession(QObject *parent)
    : SignatureSession(SignatureCatalogue::applicationCataloguePath(), parent)
{
}

SignatureSession::SignatureSession(QString cataloguePath, QObject *parent)
    : QObject(parent)
    , m_cataloguePath(std::move(cataloguePath))
{
}

// A null pointer becomes an empty catalogue, because a null `m_catalogue` means "load from the
// path" and this session has none.
SignatureSession::SignatureSession(std::shared_ptr<const SignatureCatalogue> catalogue, QObject *parent)
    : QObject(parent)
    , m_catalogue(catalogue ? std::move(catalogue) : emptyCatalogue())
{
}

SignatureSession::~SignatureSession() = default;

void SignatureSession::match(const AudioSignature &signature)
{
    // The watcher belongs to the session: a session deleted while the work
    // runs takes the watcher with it, and the finished work reaches nobody.
    // A watcher reports through the event loop, so the answer always comes
    // after match() has returned.
    auto *watcher = new QFutureWatcher<SignatureMatchOutcome>(this);
    // Connected before the future is set, so a quick finish is not lost. The query is captured
    // because a miss has to hand it back.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, signature] {
        const SignatureMatchOutcome outcome = watcher->result();
        // Deleted later because the watcher is still emitting the signal being handled.
        watcher->deleteLater();
        if (outcome.match)
            Q_EMIT didFind(*outcome.match);
        else
            Q_EMIT didNotFind(signature, outcome.error);
    });
    // Captures values and not `this`, since the work can outlive the session.
    watcher->setFuture(QtConcurrent::run([path = m_cataloguePath, catalogue = m_catalogue, signature] {
        return matchWith(path, catalogue, signature);
    }));
}

SignatureMatchOutcome SignatureSession::matchNow(const AudioSignature &signature) const
{
    return matchWith(m_cataloguePath, m_catalogue, signature);
}

std::optional<SignatureSessionError> SignatureSession::catalogueProblem() const
{
    if (m_catalogue)
        return std::nullopt;
    try {
        // The result is dropped, but the loaded catalogue stays in the table for the next match.
        catalogueAt(m_cataloguePath);
    } catch (const SignatureSessionError &error) {
        return error;
    }
    return std::nullopt;
}
