#pragma once

#include <QString>

#include <functional>

// Receives the diagnostic lines of the recognition, each whole with its
// component prefix ("StreamSampler: ", "ShazamMatcher: ", ...). The handler
// may be called from any thread.
struct RecognitionLogger
{
    using Handler = std::function<void(const QString &line)>;

    // The default handler prints each line to standard output.
    RecognitionLogger();
    explicit RecognitionLogger(Handler handler);

    void operator()(const QString &line) const { handler(line); }

    Handler handler;
};
