/*
 * Turns one reader's callbacks into a buffered capture: the response picks the extension, body
 * bytes gather in a partial chunk and move to the buffer in whole chunks, and the cap, a refused
 * charge, a cancel or the reader's end lead to stop(). The first of these decides the outcome,
 * since later calls see the stopped event and return.
 */
#include "Recognition/DirectStreamCapture.h"

#include "OrvaneCore/Recognition/DirectStreamFormat.h"
#include "OrvaneCore/Support/Log.h"

DirectStreamCapture::DirectStreamCapture(std::optional<qint64> maximumBytes,
                                         std::shared_ptr<AutoRecognitionAudioResources> resources)
    : m_maximumBytes(maximumBytes)
    , m_resources(std::move(resources))
{
    m_reader.onResponse = [this](const HttpStreamReader::Response &response) { handleResponse(response); };
    m_reader.onBody = [this](const QByteArray &bytes) { handleBody(bytes); };
    m_reader.onEnd = [this](std::exception_ptr error) { handleEnd(error); };
}

DirectStreamCapture::~DirectStreamCapture()
{
    m_reader.abort();
}

void DirectStreamCapture::start(const QUrl &url)
{
    m_reader.start(url, {{QByteArrayLiteral("Accept"), QByteArrayLiteral("audio/*")}});
}

void DirectStreamCapture::cancel()
{
    if (!isStopped())
        stop(std::make_exception_ptr(CancellationError()));
}

CaptureProgress DirectStreamCapture::progress() const
{
    // The closures may outlive the capture; once it is gone they report 0 bytes and a stopped
    // reader instead of touching it.
    const QPointer<const DirectStreamCapture> self(this);
    return CaptureProgress{
        [self] { return self ? self->receivedBytes() : qint64(0); },
        [self] { return !self || self->isStopped(); },
    };
}

void DirectStreamCapture::handleResponse(const HttpStreamReader::Response &response)
{
    m_responded = true;
    if (response.mimeType)
        Log::info(lcRecognition, QStringLiteral("StreamSampler: 检测到流格式: ") + response.mimeType->toLower());
    m_fileExtension = DirectStreamFormat::fileExtension(response.mimeType);
    Log::info(lcRecognition, QStringLiteral("StreamSampler: 将使用文件后缀: .") + m_fileExtension);
}

void DirectStreamCapture::handleBody(const QByteArray &bytes)
{
    if (isStopped())
        return;
    m_received += bytes.size();
    m_chunk += bytes;
    qsizetype taken = 0;
    // With a cap of 8,192, a first delivery of 10,000 bytes fills two chunks and stops; without a
    // cap the other 1,808 bytes wait in m_chunk for the next delivery.
    while (m_chunk.size() - taken >= chunkSize) {
        if (m_resources) {
            try {
                // Charged before the chunk is stored, so a refused charge leaves only charged
                // bytes in the buffer.
                m_resources->consume(chunkSize);
            } catch (...) {
                m_chunk.remove(0, taken);
                stop(std::current_exception());
                return;
            }
        }
        m_data.append(m_chunk.constData() + taken, chunkSize);
        taken += chunkSize;
        if (m_maximumBytes && m_data.size() >= *m_maximumBytes) {
            m_chunk.remove(0, taken);
            stop(nullptr);
            return;
        }
    }
    m_chunk.remove(0, taken);
}

void DirectStreamCapture::handleEnd(std::exception_ptr error)
{
    if (isStopped())
        return;
    if (error) {
        if (!m_responded) {
            Log::info(lcRecognition, QStringLiteral("StreamSampler: Error - ") + Log::describe(error));
        }
        stop(error);
        return;
    }
    m_data += m_chunk;
    m_chunk.clear();
    stop(nullptr);
}

void DirectStreamCapture::stop(std::exception_ptr error)
{
    // The cause is stored before the event is set, so whoever wakes on the event can read it.
    // abort() reports no end of its own, so handleEnd() does not follow.
    m_error = error;
    m_reader.abort();
    m_stoppedEvent.set();
}
