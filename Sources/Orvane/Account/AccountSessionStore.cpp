/*
 * Keeps the device id, the session token and the account summary in a credential store, converting
 * each between its type and bytes. Saving reads the old token first, then writes token and summary
 * in that order, so a failed second write can be undone. Reads treat text that is not valid UTF-8
 * as absent.
 */
#include "Account/AccountSessionStore.h"

#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/Uuid.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace {

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    // Stateless decoding counts a sequence cut off at the end of the bytes as an error instead of
    // holding it back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work, so hasError() means something
    // only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

AccountSessionStore::AccountSessionStore(std::shared_ptr<AccountCredentialStoring> credentials)
    : m_credentials(std::move(credentials))
{
}

QString AccountSessionStore::loadOrCreateDeviceID()
{
    if (const std::optional<QByteArray> stored = m_credentials->read(deviceIDKey)) {
        const std::optional<QString> text = utf8Text(*stored);
        if (text && !text->isEmpty())
            return *text;
    }
    const QString deviceID = Uuid::lowerText(QUuid::createUuid());
    // Written before it is returned: if the store throws, the caller gets no id that the next
    // start would not know.
    m_credentials->write(deviceID.toUtf8(), deviceIDKey);
    return deviceID;
}

void AccountSessionStore::saveSession(const QString &token, const AccountSummary &account)
{
    // Must be read before the write below, which overwrites the only copy.
    const std::optional<QByteArray> previousToken = m_credentials->read(sessionTokenKey);
    m_credentials->write(token.toUtf8(), sessionTokenKey);
    try {
        m_credentials->write(QJsonDocument(account.toJson()).toJson(QJsonDocument::Compact), accountSummaryKey);
    } catch (const AccountCredentialError &) {
        // A new token beside the old summary would sign the next start in as
        // the previous account: the token goes back to what it was.
        try {
            if (previousToken)
                m_credentials->write(*previousToken, sessionTokenKey);
            else
                m_credentials->remove(sessionTokenKey);
        } catch (const AccountCredentialError &) {
        }
        // Rethrows the summary's error; a failure while restoring the token was swallowed above so
        // that it cannot replace it.
        throw;
    }
}

std::optional<QString> AccountSessionStore::loadSessionToken()
{
    const std::optional<QByteArray> stored = m_credentials->read(sessionTokenKey);
    if (!stored)
        return std::nullopt;
    return utf8Text(*stored);
}

std::optional<AccountSummary> AccountSessionStore::loadAccountSummary()
{
    const std::optional<QByteArray> stored = m_credentials->read(accountSummaryKey);
    if (!stored)
        return std::nullopt;
    return AccountSummary::fromJson(Json::parseObject(*stored));
}

void AccountSessionStore::clearSession()
{
    m_credentials->remove(sessionTokenKey);
    m_credentials->remove(accountSummaryKey);
}
