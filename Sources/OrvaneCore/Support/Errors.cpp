/*
 * Turns failures into text for the listener and for the log. what() goes through the virtual
 * description(), so a handler for std::exception gets the same words. FileError reduces an errno
 * to a few causes and picks its sentence from cause and operation, while the path and the system's
 * reason appear only in diagnostic(). DecodingError grows its key path from the inside out, one
 * nested() call per level.
 */
#include "OrvaneCore/Support/Errors.h"

#include <cerrno>

OrvaneError::~OrvaneError() = default;

const char *OrvaneError::what() const noexcept
{
    // what() is noexcept: an exception escaping from here, such as a failed allocation, would end
    // the program.
    try {
        // The member keeps the bytes alive after the return; the next call replaces them.
        m_what = description().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "OrvaneError";
    }
}

QString CancellationError::description() const
{
    return QStringLiteral("操作已取消");
}

DecodingError::DecodingError(QString key, QString reason, Kind kind)
    : m_key(std::move(key))
    , m_reason(std::move(reason))
    , m_kind(kind)
{
}

QString DecodingError::description() const
{
    if (m_key.isEmpty())
        return QStringLiteral("JSON decoding failed: %1").arg(m_reason);
    return QStringLiteral("JSON decoding failed at \"%1\": %2").arg(m_key, m_reason);
}

DecodingError DecodingError::nested(const QString &outerKey) const
{
    // An empty key means the value itself failed, so the outer key is the whole path.
    if (m_key.isEmpty())
        return DecodingError(outerKey, m_reason, m_kind);
    // An index joins without a dot: "[2].title" inside "items" gives "items[2].title", while
    // "title" inside "album" gives "album.title".
    const bool index = m_key.startsWith(QLatin1Char('['));
    return DecodingError(outerKey + (index ? QString() : QStringLiteral(".")) + m_key, m_reason, m_kind);
}

EncodingError::EncodingError(QString reason)
    : m_reason(std::move(reason))
{
}

QString EncodingError::description() const
{
    return QStringLiteral("JSON encoding failed: %1").arg(m_reason);
}

FileError::FileError(QString path, QString reason, Operation operation, Cause cause)
    : m_path(std::move(path))
    , m_reason(std::move(reason))
    , m_operation(operation)
    , m_cause(cause)
{
}

FileError FileError::fromSystemError(QString path, Operation operation, int systemError, QString reason)
{
    if (reason.isEmpty())
        reason = qt_error_string(systemError);
    return FileError(std::move(path), std::move(reason), operation, causeOf(systemError));
}

FileError::Cause FileError::causeOf(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
        return Cause::diskFull;
    case EACCES:
    case EPERM:
        return Cause::noPermission;
    case EROFS:
        return Cause::readOnly;
    default:
        return Cause::other;
    }
}

QString FileError::description() const
{
    const bool reading = m_operation == Operation::read;
    switch (m_cause) {
    case Cause::diskFull:
        return QStringLiteral("磁盘空间不足");
    case Cause::noPermission:
        return reading ? QStringLiteral("没有读取权限") : QStringLiteral("没有写入权限");
    case Cause::readOnly:
        return QStringLiteral("文件夹是只读的");
    case Cause::other:
        break;
    }
    return reading ? QStringLiteral("文件无法读取") : QStringLiteral("文件无法写入");
}

QString FileError::diagnostic() const
{
    return QStringLiteral("%1: %2").arg(m_path, m_reason);
}

NetworkError::NetworkError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail))
{
}

QString NetworkError::description() const
{
    switch (m_kind) {
    case Kind::transportFailed:
        return QStringLiteral("网络连接失败");
    case Kind::timedOut:
        return QStringLiteral("请求超时");
    case Kind::responseTooLarge:
        return QStringLiteral("服务器响应过大");
    }
    return QStringLiteral("网络连接失败");
}
