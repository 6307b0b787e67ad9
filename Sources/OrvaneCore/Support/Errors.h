#pragma once

#include <QString>

#include <exception>

// Base of every error this system throws. description() is the text shown to
// the listener (or a diagnostic text for errors a listener never sees).
class OrvaneError : public std::exception
{
public:
    ~OrvaneError() override;
    virtual QString description() const = 0;
    // The text for the log: the description, unless the error carries
    // details a listener is not shown (a path, the system's own words).
    virtual QString diagnostic() const { return description(); }
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// An operation ended because its caller cancelled it. Never shown as a failure.
class CancellationError : public OrvaneError
{
public:
    QString description() const override;
};

// A record did not decode: a missing, null or wrongly typed key, a value
// outside an enumeration, a malformed date, UUID or URL.
class DecodingError : public OrvaneError
{
public:
    enum class Kind {
        malformed,       // the value is missing, of another type or unreadable
        implausibleDate, // a readable date outside the plausible years
    };

    DecodingError(QString key, QString reason, Kind kind = Kind::malformed);
    QString key() const { return m_key; }
    QString reason() const { return m_reason; }
    Kind kind() const { return m_kind; }
    QString description() const override;
    // The same failure seen one level further out ("outer.inner").
    DecodingError nested(const QString &outerKey) const;

private:
    QString m_key;
    QString m_reason;
    Kind m_kind;
};

// A value could not be written in its coded form (a date that the form has no
// room for); nothing was sent or stored.
class EncodingError : public OrvaneError
{
public:
    explicit EncodingError(QString reason);
    QString description() const override;

private:
    QString m_reason;
};

// A file could not be read or written. The listener is told why in plain
// words (description()); the path and the system's own reason go to the log
// (diagnostic()).
class FileError : public OrvaneError
{
public:
    enum class Operation { read, write };
    // Why it failed, as far as a listener can act on it.
    enum class Cause {
        diskFull,     // no space left, or the user's quota used up
        noPermission, // the file or its folder may not be read or written
        readOnly,     // the file system is mounted read-only
        other,
    };

    FileError(QString path, QString reason, Operation operation = Operation::write, Cause cause = Cause::other);
    // From a failed system call's error number (errno): the cause follows
    // from it, the reason is the system's text unless one is given.
    static FileError fromSystemError(QString path, Operation operation, int systemError, QString reason = QString());
    static Cause causeOf(int systemError);

    QString path() const { return m_path; }
    Operation operation() const { return m_operation; }
    Cause cause() const { return m_cause; }
    // The system's own reason, in its words.
    QString reason() const { return m_reason; }
    QString description() const override;
    QString diagnostic() const override;

private:
    QString m_path;
    QString m_reason;
    Operation m_operation;
    Cause m_cause;
};

// A request ended without an answer from the server: the transport failed,
// the client's own time-out fired, or the answer was refused for its size.
class NetworkError : public OrvaneError
{
public:
    enum class Kind {
        transportFailed,
        timedOut,
        responseTooLarge,
    };

    NetworkError(Kind kind, QString detail = QString());
    Kind kind() const { return m_kind; }
    // The transport's own diagnostic (never shown as is).
    QString detail() const { return m_detail; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};
