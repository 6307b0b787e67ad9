/*
 * Sends log lines to standard output and turns caught errors into text. info() and warning() hand
 * a line to Qt's logging, which passes it to writeLine once writeToStandardOutput() has installed
 * it; writeLine prints the orvane.* lines and forwards the others to the handler kept in
 * previousHandler.
 */
#include "OrvaneCore/Support/Log.h"

#include "OrvaneCore/Support/Errors.h"

#include <atomic>
#include <cstdio>
#include <mutex>

Q_LOGGING_CATEGORY(lcApp, "orvane.app")
Q_LOGGING_CATEGORY(lcRadio, "orvane.radio")
Q_LOGGING_CATEGORY(lcRecognition, "orvane.recognition")
Q_LOGGING_CATEGORY(lcLyrics, "orvane.lyrics")
Q_LOGGING_CATEGORY(lcBilling, "orvane.billing")
Q_LOGGING_CATEGORY(lcAccount, "orvane.account")
Q_LOGGING_CATEGORY(lcStorage, "orvane.storage")
Q_LOGGING_CATEGORY(lcHotKeys, "orvane.hotkeys")
Q_LOGGING_CATEGORY(lcDesign, "orvane.design")
Q_LOGGING_CATEGORY(lcInput, "orvane.input")
// FFmpeg's warnings are many (a capture's cut edges give hundreds): shown only
// when asked for, with QT_LOGGING_RULES="orvane.ffmpeg.debug=true".
Q_LOGGING_CATEGORY(lcFFmpeg, "orvane.ffmpeg", QtInfoMsg)

namespace Log {

namespace {

std::atomic<QtMessageHandler> previousHandler{nullptr};

void writeLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrncmp(context.category, "orvane.", 7) == 0) {
        static std::mutex mutex;
        const QByteArray text = message.toUtf8();
        // The text is converted before the lock is taken; text, newline and flush then stay
        // together, so lines from two threads cannot mix.
        const std::lock_guard lock(mutex);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    if (const QtMessageHandler previous = previousHandler.load())
        previous(type, context, message);
}

} // namespace

void writeToStandardOutput()
{
    const QtMessageHandler previous = qInstallMessageHandler(writeLine);
    // On a second call Qt returns writeLine itself; storing that would make it forward to itself
    // without end.
    if (previous != writeLine)
        previousHandler = previous;
}

void info(Category category, const QString &line)
{
    // The line is passed as an argument, so a percent sign in it is not read as a format.
    qCInfo(category, "%s", qUtf8Printable(line));
}

void warning(Category category, const QString &line)
{
    qCWarning(category, "%s", qUtf8Printable(line));
}

QString describe(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const OrvaneError &failure) {
        return failure.diagnostic();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace Log
