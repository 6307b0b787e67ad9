#pragma once

#include <QString>

#include <functional>

// Receives the diagnostic lines of the recognition, each whole with its
// component prefix ("StreamSampler: ", "ShazamMatcher: ", ...). The handler
// may be called from any thread.
struct RecognitionLogger
{
    using Handler = std::function<void(const QString &line)>;

    // The default handler writes each line to the log's "orvane.recognition"
    // category.
    RecognitionLogger();
    explicit RecognitionLogger(Handler handler);

    void operator()(const QString &line) const { handler(line); }

    Handler handler;
};
