#pragma once

// Helpers shared by the product server client's tests.

#include "Billing/BillingClientError.h"
#include "OrvaneCore/Support/Errors.h"
#include "Support/RunTask.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>

#include <optional>

namespace BillingTestSupport {

inline QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/Tests/Orvane/Billing/Fixtures/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// How an operation ended, for tables of answers.
enum class Outcome { value, nothing, invalidResponse, otherBillingError, decodingError, otherError };

// Runs the task and answers the BillingClientError it threw; any other
// outcome answers nothing (and says what happened).
template<typename T>
std::optional<BillingClientError> billingErrorOf(QCoro::Task<T> task)
{
    try {
        TestSupport::runTask(std::move(task));
    } catch (const BillingClientError &error) {
        return error;
    } catch (const std::exception &other) {
        qWarning("unexpected exception: %s", other.what());
        return std::nullopt;
    }
    qWarning("the task succeeded");
    return std::nullopt;
}

// Runs the task and tells how it ended; the value when it returned one.
template<typename T>
std::pair<Outcome, std::optional<T>> outcomeOf(QCoro::Task<T> task)
{
    try {
        T value = TestSupport::runTask(std::move(task));
        return {Outcome::value, std::move(value)};
    } catch (const BillingClientError &error) {
        qInfo("BillingClientError: %s", qPrintable(error.description()));
        const bool invalid = error.kind() == BillingClientError::Kind::invalidResponse;
        return {invalid ? Outcome::invalidResponse : Outcome::otherBillingError, std::nullopt};
    } catch (const DecodingError &) {
        return {Outcome::decodingError, std::nullopt};
    } catch (const std::exception &other) {
        qWarning("unexpected exception: %s", other.what());
        return {Outcome::otherError, std::nullopt};
    }
}

// A session that notes the time-out each request carries.
class RecordingSession : public QNetworkAccessManager
{
public:
    RecordingSession() { setProxy(QNetworkProxy::NoProxy); }

    QList<int> timeouts;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        timeouts.append(request.transferTimeout());
        return QNetworkAccessManager::createRequest(operation, request, data);
    }
};

} // namespace BillingTestSupport

Q_DECLARE_METATYPE(BillingTestSupport::Outcome)
