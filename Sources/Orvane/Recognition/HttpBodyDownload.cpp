/*
 * Collects a whole response by letting the reader's callbacks fill locals of a suspended coroutine
 * until one of them, or the token, ends the wait. A failure is kept as an exception pointer and
 * rethrown after the wait, so the caller gets a complete body or an exception, not a partial
 * download.
 */
#include "Recognition/HttpBodyDownload.h"

#include "OrvaneCore/Support/Async.h"

#include "OrvaneCore/Recognition/SongRecognitionError.h"

namespace {
constexpr qsizetype chunkSize = 4096;
}

QCoro::Task<HttpBodyDownload> HttpBodyDownload::fetch(QUrl url, HttpStreamReader::HeaderList headers,
                                                      std::optional<Limit> limit,
                                                      std::shared_ptr<AutoRecognitionAudioResources> budget,
                                                      CancellationToken token)
{
    token.throwIfCancelled();
    HttpBodyDownload download;
    QByteArray chunk;
    std::exception_ptr error;
    AsyncEvent done;
    // Declared after the body, chunk, error and event its callbacks refer to, so it is destroyed
    // before them.
    HttpStreamReader reader;

    const auto stopWith = [&](std::exception_ptr failure) {
        error = failure;
        // abort() does not call onEnd, so the event has to be set here or the coroutine would go
        // on waiting.
        reader.abort();
        done.set();
    };
    reader.onResponse = [&](const HttpStreamReader::Response &response) { download.response = response; };
    reader.onBody = [&](const QByteArray &bytes) {
        if (!budget) {
            download.body += bytes;
        } else {
            chunk += bytes;
            qsizetype taken = 0;
            while (chunk.size() - taken >= chunkSize) {
                try {
                    budget->consume(chunkSize);
                } catch (...) {
                    stopWith(std::current_exception());
                    return;
                }
                download.body.append(chunk.constData() + taken, chunkSize);
                taken += chunkSize;
            }
            chunk.remove(0, taken);
        }
        // Bytes not yet charged count too: with a limit of 10,000, 8,192 in the body and 1,900 in
        // the chunk make 10,092 and end the download. Exactly 10,000 passes.
        if (limit && download.body.size() + chunk.size() > limit->bytes)
            stopWith(std::make_exception_ptr(SongRecognitionError::samplingFailed(limit->reason)));
    };
    reader.onEnd = [&](std::exception_ptr failure) {
        if (!failure && budget) {
            try {
                budget->consume(chunk.size());
                download.body += chunk;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        error = failure;
        done.set();
    };

    reader.start(url, headers);
    try {
        co_await waitOrCancel(done, token);
    } catch (...) {
        reader.abort();
        throw;
    }
    if (error)
        std::rethrow_exception(error);
    co_return download;
}
