#pragma once

#include "OrvaneCore/Support/Errors.h"
#include "Platform/AudioSignature.h"
#include "Platform/SignatureCatalogue.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// A failed match attempt: an error domain and a code, like the platform
// errors the recognition knows how to word for the listener.
class SignatureSessionError : public OrvaneError
{
public:
    // The domain of every error a SignatureSession reports.
    static QString errorDomain();

    enum Code {
        signatureInvalid = 200,          // peaks outside the signature's own range
        signatureDurationInvalid = 201,  // too little audio to match (under one second)
        unavailable = 202,               // the catalogue file exists but cannot be used (the message says why)
        catalogueMissing = 203,          // there is no catalogue file
    };

    SignatureSessionError(int code, QString message);
    QString domain() const { return errorDomain(); }
    int code() const { return m_code; }
    QString description() const override { return m_message; }

private:
    int m_code;
    QString m_message;
};

// The answer to one successful match.
struct SignatureMatch
{
    QList<MatchedMediaItem> mediaItems; // best first, never empty
    AudioSignature querySignature;
};

// What SignatureSession::matchNow answers: exactly one of a match, a miss
// (neither set) or an error.
struct SignatureMatchOutcome
{
    std::optional<SignatureMatch> match;
    std::optional<SignatureSessionError> error;
};

// Matches signatures against a catalogue, one answer per request. match()
// returns at once; the work runs on Qt's thread pool and the answer arrives as
// one of the two signals, on the session's own thread. A session destroyed
// before its answer arrives sends none.
//
// The application catalogue is read from its file on the first match of the
// process, off the calling thread, and kept; while there is no file every
// match answers the error `catalogueMissing`, an unusable file answers every
// match with the error `unavailable`.
class SignatureSession : public QObject
{
    Q_OBJECT

public:
    // Uses the application catalogue (SignatureCatalogue::applicationCataloguePath()).
    explicit SignatureSession(QObject *parent = nullptr);
    // Uses the catalogue file at `cataloguePath`, read once per path and process.
    explicit SignatureSession(QString cataloguePath, QObject *parent = nullptr);
    // Uses a catalogue already in memory.
    explicit SignatureSession(std::shared_ptr<const SignatureCatalogue> catalogue, QObject *parent = nullptr);
    ~SignatureSession() override;

    void match(const AudioSignature &signature);

    // The same work, done on the calling thread (tools, benchmarks).
    SignatureMatchOutcome matchNow(const AudioSignature &signature) const;

    // What the catalogue would answer every match, found without matching:
    // nothing when it can be used, else the error `catalogueMissing` or
    // `unavailable`. Reads the file when its catalogue was not read yet, so
    // the caller runs it off the GUI thread (safe from any thread).
    std::optional<SignatureSessionError> catalogueProblem() const;

Q_SIGNALS:
    void didFind(const SignatureMatch &match);
    // `error` is absent for a plain miss.
    void didNotFind(const AudioSignature &signature, const std::optional<SignatureSessionError> &error);

private:
    QString m_cataloguePath;
    std::shared_ptr<const SignatureCatalogue> m_catalogue;
};
