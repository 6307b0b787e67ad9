/*
 * Routes diagnostic lines to a replaceable handler.
 */
#include "OrvaneCore/Recognition/RecognitionLogger.h"

#include "OrvaneCore/Support/Log.h"

RecognitionLogger::RecognitionLogger()
    : handler([](const QString& line) { Log::info(lcRecognition, line); })
{
}

// An empty handler becomes a no-op, because calling an empty std::function would throw.
RecognitionLogger::RecognitionLogger(Handler handler)
    : handler(handler ? std::move(handler) : Handler([](const QString &) {}))
{
}
