#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>

// The system log: one category per component. Lines go through Qt's logging
// and can be filtered with QT_LOGGING_RULES, e.g.
// "orvane.recognition.info=false"; the application sends them to standard
// output (writeToStandardOutput), tests read them through a message handler.
// Never log secrets: no passwords, tokens, cookies or identities.
Q_DECLARE_LOGGING_CATEGORY(lcApp)         // orvane.app: start-up, stored state, the application shell
Q_DECLARE_LOGGING_CATEGORY(lcRadio)       // orvane.radio: the station directory and stream playback
Q_DECLARE_LOGGING_CATEGORY(lcRecognition) // orvane.recognition: sampling, signatures, matching
Q_DECLARE_LOGGING_CATEGORY(lcLyrics)      // orvane.lyrics: music-platform look-ups, artist aliases
Q_DECLARE_LOGGING_CATEGORY(lcBilling)     // orvane.billing: the product server's billing client
Q_DECLARE_LOGGING_CATEGORY(lcAccount)     // orvane.account: the account session and its sync
Q_DECLARE_LOGGING_CATEGORY(lcStorage)     // orvane.storage: stored files and settings
Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)     // orvane.hotkeys: global shortcuts
Q_DECLARE_LOGGING_CATEGORY(lcDesign)      // orvane.design: icons and other design resources
Q_DECLARE_LOGGING_CATEGORY(lcInput)       // orvane.input: numbers from outside input refused as out of range
Q_DECLARE_LOGGING_CATEGORY(lcFFmpeg)      // orvane.ffmpeg: FFmpeg's own warnings (debug only)

namespace Log {

// A category as declared above: pass its name (lcRadio), as to qCInfo.
using Category = const QLoggingCategory &(*)();

// One whole line (already prefixed by the caller where its text says so,
// such as "StreamSampler: ") at info or warning level. Safe from any thread.
void info(Category category, const QString &line);
void warning(Category category, const QString &line);

// From now on every line of an orvane.* category goes to standard output as
// its bare text, whole and in order from any thread; other categories (Qt's
// own) go on to the handler installed before. Called once at start-up.
void writeToStandardOutput();

// The diagnostic text of a caught error, for a log line: an OrvaneError's
// description, a standard exception's what(), else "unknown error".
QString describe(std::exception_ptr error);

} // namespace Log
