#pragma once

#include "Account/AccountClientError.h"
#include "Account/AccountLibraryServicing.h"
#include "Account/AccountLoginModels.h"
#include "Account/AccountWire.h"
#include "OrvaneCore/Support/CancellationToken.h"
#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/ProductServerAddress.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// The client of the account side of the product server: WeChat and phone
// login, the signed-in account, logout and the listener's library.
//
// Stateless: every operation gets the session token it needs, sends exactly
// one request through the shared HTTP layer and never retries; only the
// mapping of its outcome is the client's own. Every failure is an
// AccountClientError: 401
// is sessionExpired (whatever the body), any other status outside 200-299 is
// httpError with the "error" code of the body, a 2xx body that does not decode
// is decodingError, and a load that fails (no connection, time-out,
// cancellation, an answer above the size limit) is networkError. Requests use
// no proxy and no cookies, follow redirects within the server's origin only,
// and carry no header of the client's own besides "Authorization" (where a
// token is given) and "Content-Type" (on POST). Calls may run at the same
// time; the client must outlive them.
class AccountClient final : public AccountRecognitionLibraryServicing, public AccountFavoritesLibraryServicing
{
public:
    using HeaderList = Http::HeaderList;
    using QueryItems = QList<std::pair<QString, std::optional<QString>>>;

    static constexpr std::chrono::milliseconds defaultTimeout{60'000};
    // Larger answers are cut off and fail as networkError.
    static constexpr qint64 maximumResponseBytes = 16 * 1024 * 1024;

    // One finished request; the client sets its limits when sending.
    using Request = Http::Request;

    // Without a session the client makes its own, which uses no proxy; an
    // injected one must live on the calling thread and outlive the client.
    // `timeout` bounds each whole exchange and each silence within it.
    explicit AccountClient(ProductServerAddress address, QNetworkAccessManager *session = nullptr,
                           std::chrono::milliseconds timeout = defaultTimeout);
    // `baseURL` must pass ProductServerAddress (https, or http to a loopback
    // address: session tokens, poll secrets and SMS codes never travel in
    // clear); std::invalid_argument otherwise.
    explicit AccountClient(const QUrl &baseURL, QNetworkAccessManager *session = nullptr,
                           std::chrono::milliseconds timeout = defaultTimeout);
    ~AccountClient() override;
    AccountClient(const AccountClient &) = delete;
    AccountClient &operator=(const AccountClient &) = delete;

    QUrl baseURL() const { return m_baseURL; }

    // The base URL with each non-empty piece of `path` (split at "/") added as
    // one path segment, percent-encoded: leading, trailing and doubled
    // slashes have no effect. Empty when a piece is "." or "..": such a
    // segment cannot travel unchanged, so the request is not sent.
    QUrl url(const QString &path) const;
    // The same with segments given one by one: a "/" inside one is encoded.
    QUrl url(const QStringList &segments) const;

    // GET with "Authorization: Bearer <token>" and the query items in their
    // order (each name and value percent-encoded); no query when empty.
    template<AccountWire::Answer Answer>
    QCoro::Task<Answer> get(QString path, QueryItems queryItems, QString token,
                            CancellationToken cancellation = CancellationToken()) const
    {
        Request request = getRequest(url(path), queryItems, token);
        co_return co_await perform<Answer>(std::move(request), std::move(cancellation));
    }

    // POST of the JSON body with "Content-Type: application/json", and the
    // bearer header only when a token is given.
    template<AccountWire::Answer Answer, AccountWire::Body Body>
    QCoro::Task<Answer> post(QString path, Body body, std::optional<QString> token,
                             CancellationToken cancellation = CancellationToken()) const
    {
        Request request = postRequest(url(path), AccountWire::encode(body), token);
        co_return co_await perform<Answer>(std::move(request), std::move(cancellation));
    }

    // Sends a finished request and decodes a 2xx answer.
    template<AccountWire::Answer Answer>
    QCoro::Task<Answer> perform(Request request, CancellationToken cancellation = CancellationToken()) const
    {
        const QUrl requestURL = request.url;
        const QByteArray body = co_await send(std::move(request), std::move(cancellation));
        try {
            co_return AccountWire::decode<Answer>(body);
        } catch (const DecodingError &error) {
            reportUndecodable(requestURL, error);
            throw AccountClientError::decodingError();
        }
    }

    // The request builders of get() and post(). An empty URL (or one the
    // query cannot be added to) gives a request that perform() refuses with
    // invalidResponse without sending it.
    Request getRequest(const QUrl &url, const QueryItems &queryItems, const QString &token) const;
    Request postRequest(const QUrl &url, QByteArray jsonBody, const std::optional<QString> &token) const;

    // --- login and account ---------------------------------------------------------

    QCoro::Task<WeChatLoginChallenge> startWeChatLogin(QString deviceID,
                                                       CancellationToken cancellation = CancellationToken()) const;
    QCoro::Task<WeChatLoginStatusResponse> fetchWeChatLoginStatus(
        QString challengeID, QString pollSecret, CancellationToken cancellation = CancellationToken()) const;
    QCoro::Task<AccountSessionExchangeResponse> exchangeWeChatLogin(
        QString challengeID, QString pollSecret, CancellationToken cancellation = CancellationToken()) const;
    QCoro::Task<AccountSummary> fetchAccount(QString token, CancellationToken cancellation = CancellationToken()) const;
    QCoro::Task<void> logout(QString token, CancellationToken cancellation = CancellationToken()) const;

    // The phone-code requests, for the login flow to perform(): without a
    // binding token the login paths ("auth/phone/start", "auth/phone/verify")
    // and no authorisation; with one the binding paths
    // ("account/phone/bind/start", "account/phone/bind/verify") and that
    // bearer token. Answers: PhoneCodeChallenge; AccountSessionExchangeResponse
    // (login) or PhoneBindingResponse (binding).
    Request phoneCodeRequest(const PhoneStartRequest &body, const std::optional<QString> &bindingToken) const;
    Request phoneVerifyRequest(const PhoneVerifyRequest &body, const std::optional<QString> &bindingToken) const;

    // --- library ----------------------------------------------------------------------

    QCoro::Task<AccountLibrarySyncResponse> fetchLibraryChanges(
        qint64 cursor, qint64 limit, QString token, CancellationToken cancellation = CancellationToken()) const override;

    QCoro::Task<AccountRecognitionHistoryResponse> fetchRecognitionHistory(
        QString token, CancellationToken cancellation = CancellationToken()) const override;
    QCoro::Task<AccountRecognitionMutationResponse> recordRecognitionHistory(
        RecognizedSongHistoryEntry entry, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const override;
    QCoro::Task<AccountRecognitionDeleteResponse> deleteRecognitionHistory(
        QUuid eventID, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const override;
    QCoro::Task<AccountRecognitionClearResponse> clearRecognitionHistory(
        QString mutationID, QString token, CancellationToken cancellation = CancellationToken()) const override;

    QCoro::Task<AccountFavoritesResponse> fetchFavorites(
        QString token, CancellationToken cancellation = CancellationToken()) const override;
    QCoro::Task<AccountFavoriteGroupMutationResponse> upsertFavoriteGroup(
        FavoriteGroupSyncRecord group, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const override;
    QCoro::Task<AccountFavoriteStationMutationResponse> upsertFavoriteStation(
        FavoriteStationSyncRecord favorite, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const override;
    QCoro::Task<AccountFavoriteDeleteResponse> deleteFavoriteGroup(
        QString id, QString mutationID, QString token, CancellationToken cancellation = CancellationToken()) const override;
    QCoro::Task<AccountFavoriteDeleteResponse> deleteFavoriteStation(
        QString id, QString mutationID, QString token, CancellationToken cancellation = CancellationToken()) const override;
    QCoro::Task<AccountFavoritesReorderResponse> reorderFavorites(
        QStringList groupOrder, QStringList stationOrder, QString mutationID, QString token,
        CancellationToken cancellation = CancellationToken()) const override;

private:
    // POST of a mutation body to the path of one library item.
    template<AccountWire::Answer Answer>
    QCoro::Task<Answer> postItemMutation(QString collection, QString id, QString mutationID, QString token,
                                         CancellationToken cancellation) const
    {
        const QStringList segments{QStringLiteral("account"), QStringLiteral("library"), collection, id,
                                   QStringLiteral("delete")};
        Request request = postRequest(url(segments), AccountWire::encode(AccountLibraryMutationRequest{mutationID}),
                                      std::optional<QString>(token));
        co_return co_await perform<Answer>(std::move(request), std::move(cancellation));
    }

    // Sends the request; the body of a 2xx answer, else AccountClientError.
    QCoro::Task<QByteArray> send(Request request, CancellationToken cancellation) const;
    static void reportUndecodable(const QUrl &url, const DecodingError &error);

    QUrl m_baseURL;
    std::shared_ptr<QNetworkAccessManager> m_session;
    std::chrono::milliseconds m_timeout;
};
