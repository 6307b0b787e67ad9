/*
 * Turns account operations into single HTTP exchanges and maps each outcome to a decoded answer or
 * an AccountClientError. The named operations choose a path, a body type and a token, then go
 * through get(), post() or postItemMutation(); these build a Request with the builders here and
 * give it to perform(), which calls send() and decodes the body. The phone requests are only built
 * here, and the caller passes them to perform(). A URL that cannot be formed travels through the
 * builders as an empty QUrl, and send() refuses it. The base URL, time-out and network manager are
 * set at construction and only read afterwards.
 */
#include "Account/AccountClient.h"

#include "OrvaneCore/Support/Log.h"
#include "OrvaneCore/Support/Uuid.h"

#include <QNetworkAccessManager>

#include <stdexcept>

namespace {

const QString logPrefix = QStringLiteral("AccountClient: ");

// Has no slash at the end, so each use appends "/" and the rest. postItemMutation() spells the
// same two segments out itself; a change here must be made there too.
const QString libraryPrefix = QStringLiteral("account/library");

} // namespace

namespace {

// A function of its own so that the check can run inside the initialiser of the delegating
// constructor, before any member exists.
ProductServerAddress acceptedAddress(const QUrl &baseURL)
{
    const std::optional<ProductServerAddress> address = ProductServerAddress::fromURL(baseURL);
    if (!address)
        throw std::invalid_argument("the account server must be reached over https, or http to this computer");
    return *address;
}

} // namespace

AccountClient::AccountClient(ProductServerAddress address, QNetworkAccessManager *session,
                             std::chrono::milliseconds timeout)
    : m_baseURL(address.baseURL())
    , m_timeout(timeout)
{
    // Both branches leave m_session non-null, which send() relies on when it dereferences it. The
    // injected manager gets an empty deleter: the shared_ptr only borrows it, and a default
    // deleter would destroy an object the caller still owns.
    if (session)
        m_session = std::shared_ptr<QNetworkAccessManager>(session, [](QNetworkAccessManager *) {});
    else
        m_session = Http::makeNetworkAccessManager(Http::ProxyPolicy::none);
}

AccountClient::AccountClient(const QUrl &baseURL, QNetworkAccessManager *session, std::chrono::milliseconds timeout)
    : AccountClient(acceptedAddress(baseURL), session, timeout)
{
}

AccountClient::~AccountClient() = default;

QUrl AccountClient::url(const QString &path) const
{
    // "/auth//phone/start/" becomes the pieces "auth", "phone" and "start". A slash always
    // separates here, so an identifier that may contain one has to go through the list overload.
    return url(path.split(u'/', Qt::SkipEmptyParts));
}

// With a base path of "/api/", the segments "favorite-groups" and "a/b" give
// "/api/favorite-groups/a%2Fb": the slash inside the identifier does not start a new segment.
QUrl AccountClient::url(const QStringList &segments) const
{
    // The segments are appended as text, so a query or fragment has to go first, or they would
    // land behind it instead of in the path. Fully encoded text keeps existing escapes intact for
    // the strict parse at the end.
    QString text = m_baseURL.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Every segment brings its own leading slash, so those at the end of the base are removed,
    // however many there are.
    while (text.endsWith(u'/'))
        text.chop(1);
    for (const QString &segment : segments) {
        // Skipped rather than written as a doubled slash, which keeps this overload in agreement
        // with the string one.
        if (segment.isEmpty())
            continue;
        // QUrl turns "%2E" back into "." and the HTTP stack sends it as a dot
        // segment, which a server resolves: a piece of only dots cannot stay
        // one segment of its own.
        if (segment == u"." || segment == u"..")
            return QUrl();
        // The encoded form is plain ASCII ("ü" becomes "%C3%BC"), so the Latin-1 conversion loses
        // nothing.
        text += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    // Strict parsing reports malformed text as an invalid URL instead of repairing it, and send()
    // refuses an invalid URL as it does an empty one.
    return QUrl(text, QUrl::StrictMode);
}

// The items ("cursor", 5) and ("limit", 100) become "?cursor=5&limit=100". Repeated names are
// kept, since the items are a list and not a map.
AccountClient::Request AccountClient::getRequest(const QUrl &url, const QueryItems &queryItems,
                                                 const QString &token) const
{
    Request request;
    request.method = QByteArrayLiteral("GET");
    request.url = url;
    // An empty URL must stay empty: with a query added it would become "?cursor=5", a relative URL
    // that is neither empty nor invalid and would pass the check in send().
    if (!url.isEmpty() && !queryItems.isEmpty()) {
        // Each name and value encoded here, "+", "&" and "=" included, so the
        // server reads them back exactly.
        QByteArray query;
        for (const auto &[name, value] : queryItems) {
            if (!query.isEmpty())
                query += '&';
            query += QUrl::toPercentEncoding(name);
            // A missing value and an empty one differ: the first gives "name", the second "name=".
            if (value)
                query += '=' + QUrl::toPercentEncoding(*value);
        }
        request.url = QUrl(url.toString(QUrl::FullyEncoded) + u'?' + QString::fromLatin1(query), QUrl::StrictMode);
        // Reset to the empty URL, the same mark url() returns for a dot segment, so that send()
        // stops the request.
        if (!request.url.isValid())
            request.url = QUrl();
    }
    request.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
    return request;
}

// The presence of the token decides about the header, not its content: an optional holding an
// empty string still adds "Authorization".
AccountClient::Request AccountClient::postRequest(const QUrl &url, QByteArray jsonBody,
                                                  const std::optional<QString> &token) const
{
    Request request;
    request.method = QByteArrayLiteral("POST");
    request.url = url;
    request.body = std::move(jsonBody);
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    if (token)
        request.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()});
    return request;
}

// Called by perform() just before it throws decodingError, which is given neither the path nor the
// key, so this log line is where they are kept. Only the path of the URL is written, without host
// or query. Both values go into one arg() call on purpose: an encoded path may contain "%2F", and
// a second, chained arg() would take its "%2" for the place of the key.
void AccountClient::reportUndecodable(const QUrl &url, const DecodingError &error)
{
    // The key path only: values may be secrets.
    Log::warning(lcAccount,
                 logPrefix
                         + QStringLiteral("the answer of %1 does not decode at \"%2\"")
                                   .arg(url.path(QUrl::FullyEncoded), error.key()));
}

// The parameters are taken by value because they must live in the coroutine frame across the
// suspension. A failure is thrown inside the coroutine, so it reaches the caller when the task is
// awaited, not at the call.
QCoro::Task<QByteArray> AccountClient::send(Request request, CancellationToken cancellation) const
{
    if (request.url.isEmpty() || !request.url.isValid())
        throw AccountClientError::invalidResponse();

    // Replaces the limits as a whole: whatever a caller of perform() set in the request's limits
    // is discarded.
    request.limits = Http::Limits{};
    request.limits.totalTimeout = m_timeout;
    request.limits.idleTimeout = m_timeout;
    request.limits.maximumBodySize = maximumResponseBytes;
    // The request may carry a bearer token and a body with login proofs, which a redirect must not
    // take to another origin.
    request.limits.redirects = Http::Redirects::sameOrigin;
    // The request is moved away here, which is why perform() copies its URL beforehand for the
    // log.
    const Http::Result result = co_await Http::send(*m_session, std::move(request), std::move(cancellation));

    // Whatever kept the answer away (cancellation, time-out, refused
    // redirect, size) is a failed load.
    if (!result.hasResponse())
        throw AccountClientError::networkError();
    // A reference into `result`, which stays alive in the coroutine frame until the body has been
    // copied out by co_return.
    const Http::Response &response = result.response();
    // Has to come before the general status check, which would otherwise report a 401 as httpError
    // and hide the ended session from the caller.
    if (response.status == 401)
        throw AccountClientError::sessionExpired();
    if (!response.isSuccess())
        throw AccountClientError::httpError(response.status, AccountServerError::fromBody(response.body).error);
    co_return response.body;
}

// --- login and account -------------------------------------------------------------

QCoro::Task<WeChatLoginChallenge> AccountClient::startWeChatLogin(QString deviceID, CancellationToken cancellation) const
{
    // Returns the task of post() directly, without being a coroutine itself; the arguments are
    // moved into the body before the call returns. There is no session yet, hence no token.
    return post<WeChatLoginChallenge>(QStringLiteral("auth/wechat/start"), DeviceRequest{std::move(deviceID)},
                                      std::nullopt, std::move(cancellation));
}

QCoro::Task<WeChatLoginStatusResponse> AccountClient::fetchWeChatLoginStatus(QString challengeID, QString pollSecret,
                                                                            CancellationToken cancellation) const
{
    // The poll secret travels in the POST body, not in the URL, so the path logged by
    // reportUndecodable() cannot contain it.
    return post<WeChatLoginStatusResponse>(QStringLiteral("auth/wechat/status"),
                                           ChallengeProofRequest{std::move(challengeID), std::move(pollSecret)},
                                           std::nullopt, std::move(cancellation));
}

QCoro::Task<AccountSessionExchangeResponse> AccountClient::exchangeWeChatLogin(QString challengeID, QString pollSecret,
                                                                              CancellationToken cancellation) const
{
    // Sends the same proof as the status request; the path and the answer type are what differ.
    return post<AccountSessionExchangeResponse>(QStringLiteral("auth/wechat/exchange"),
                                                ChallengeProofRequest{std::move(challengeID), std::move(pollSecret)},
                                                std::nullopt, std::move(cancellation));
}

QCoro::Task<AccountSummary> AccountClient::fetchAccount(QString token, CancellationToken cancellation) const
{
    return get<AccountSummary>(QStringLiteral("account/me"), {}, std::move(token), std::move(cancellation));
}

QCoro::Task<void> AccountClient::logout(QString token, CancellationToken cancellation) const
{
    // Awaited here, unlike in the other operations, because the answer has to be dropped to give a
    // Task<void>. It is still decoded first, so a 2xx body that does not fit EmptyResponse makes
    // logout fail, and a 401 arrives as sessionExpired.
    co_await post<EmptyResponse>(QStringLiteral("account/logout"), EmptyRequest{}, std::optional<QString>(token),
                                 std::move(cancellation));
}

// The one optional selects both the path and the header, so a binding path cannot go out without
// its token, nor a login path with one.
AccountClient::Request AccountClient::phoneCodeRequest(const PhoneStartRequest &body,
                                                       const std::optional<QString> &bindingToken) const
{
    const QString path = bindingToken ? QStringLiteral("account/phone/bind/start") : QStringLiteral("auth/phone/start");
    return postRequest(url(path), AccountWire::encode(body), bindingToken);
}

// The answer type depends on the token as well, and the compiler cannot check it: the caller must
// name the matching Answer when calling perform().
AccountClient::Request AccountClient::phoneVerifyRequest(const PhoneVerifyRequest &body,
                                                         const std::optional<QString> &bindingToken) const
{
    const QString path = bindingToken ? QStringLiteral("account/phone/bind/verify") : QStringLiteral("auth/phone/verify");
    return postRequest(url(path), AccountWire::encode(body), bindingToken);
}

// --- library -------------------------------------------------------------------------

QCoro::Task<AccountLibrarySyncResponse> AccountClient::fetchLibraryChanges(qint64 cursor, qint64 limit, QString token,
                                                                          CancellationToken cancellation) const
{
    // Both numbers are sent as given, in decimal and without a range check; a cursor of 120 and a
    // limit of 50 give "?cursor=120&limit=50".
    const QueryItems query{{QStringLiteral("cursor"), QString::number(cursor)},
                           {QStringLiteral("limit"), QString::number(limit)}};
    return get<AccountLibrarySyncResponse>(libraryPrefix + QStringLiteral("/sync"), query, std::move(token),
                                           std::move(cancellation));
}

QCoro::Task<AccountRecognitionHistoryResponse> AccountClient::fetchRecognitionHistory(QString token,
                                                                                     CancellationToken cancellation) const
{
    return get<AccountRecognitionHistoryResponse>(libraryPrefix + QStringLiteral("/recognition-events"), {},
                                                  std::move(token), std::move(cancellation));
}

QCoro::Task<AccountRecognitionMutationResponse> AccountClient::recordRecognitionHistory(
    RecognizedSongHistoryEntry entry, QString mutationID, QString token, CancellationToken cancellation) const
{
    // The request types are filled by position. Here the entry comes before the mutation ID, while
    // the favourites requests below take the mutation ID first.
    return post<AccountRecognitionMutationResponse>(
        libraryPrefix + QStringLiteral("/recognition-events"),
        AccountRecognitionUpsertRequest{std::move(entry), std::move(mutationID)}, std::optional<QString>(token),
        std::move(cancellation));
}

QCoro::Task<AccountRecognitionDeleteResponse> AccountClient::deleteRecognitionHistory(
    QUuid eventID, QString mutationID, QString token, CancellationToken cancellation) const
{
    // Deletion is a POST to "account/library/recognition-events/<id>/delete". The event is named
    // by the path alone; the body holds just the mutation ID.
    return postItemMutation<AccountRecognitionDeleteResponse>(QStringLiteral("recognition-events"),
                                                              Uuid::lowerText(eventID), std::move(mutationID),
                                                              std::move(token), std::move(cancellation));
}

QCoro::Task<AccountRecognitionClearResponse> AccountClient::clearRecognitionHistory(QString mutationID, QString token,
                                                                                   CancellationToken cancellation) const
{
    // The body has the same type as that of a single deletion, so the path alone makes this one
    // clear the whole history.
    return post<AccountRecognitionClearResponse>(libraryPrefix + QStringLiteral("/recognition-events/clear"),
                                                 AccountLibraryMutationRequest{std::move(mutationID)},
                                                 std::optional<QString>(token), std::move(cancellation));
}

QCoro::Task<AccountFavoritesResponse> AccountClient::fetchFavorites(QString token, CancellationToken cancellation) const
{
    return get<AccountFavoritesResponse>(libraryPrefix + QStringLiteral("/favorites"), {}, std::move(token),
                                         std::move(cancellation));
}

QCoro::Task<AccountFavoriteGroupMutationResponse> AccountClient::upsertFavoriteGroup(
    FavoriteGroupSyncRecord group, QString mutationID, QString token, CancellationToken cancellation) const
{
    // The path names no item: the whole record goes in the body, next to the mutation ID the
    // caller supplies.
    return post<AccountFavoriteGroupMutationResponse>(
        libraryPrefix + QStringLiteral("/favorite-groups"),
        AccountFavoriteGroupUpsertRequest{std::move(mutationID), std::move(group)}, std::optional<QString>(token),
        std::move(cancellation));
}

QCoro::Task<AccountFavoriteStationMutationResponse> AccountClient::upsertFavoriteStation(
    FavoriteStationSyncRecord favorite, QString mutationID, QString token, CancellationToken cancellation) const
{
    return post<AccountFavoriteStationMutationResponse>(
        libraryPrefix + QStringLiteral("/favorite-stations"),
        AccountFavoriteStationUpsertRequest{std::move(mutationID), std::move(favorite)}, std::optional<QString>(token),
        std::move(cancellation));
}

QCoro::Task<AccountFavoriteDeleteResponse> AccountClient::deleteFavoriteGroup(QString id, QString mutationID,
                                                                             QString token,
                                                                             CancellationToken cancellation) const
{
    // The collection is given without libraryPrefix, since postItemMutation() adds those segments.
    // The identifier stays one segment even with a slash in it; "." or ".." makes the URL empty,
    // and the call fails with invalidResponse before anything is sent.
    return postItemMutation<AccountFavoriteDeleteResponse>(QStringLiteral("favorite-groups"), std::move(id),
                                                           std::move(mutationID), std::move(token),
                                                           std::move(cancellation));
}

QCoro::Task<AccountFavoriteDeleteResponse> AccountClient::deleteFavoriteStation(QString id, QString mutationID,
                                                                               QString token,
                                                                               CancellationToken cancellation) const
{
    return postItemMutation<AccountFavoriteDeleteResponse>(QStringLiteral("favorite-stations"), std::move(id),
                                                           std::move(mutationID), std::move(token),
                                                           std::move(cancellation));
}

QCoro::Task<AccountFavoritesReorderResponse> AccountClient::reorderFavorites(QStringList groupOrder,
                                                                            QStringList stationOrder,
                                                                            QString mutationID, QString token,
                                                                            CancellationToken cancellation) const
{
    // Both orders go out in one request. They have the same type, so swapping them would still
    // compile; keep groups before stations.
    return post<AccountFavoritesReorderResponse>(
        libraryPrefix + QStringLiteral("/favorites/reorder"),
        AccountFavoritesReorderRequest{std::move(mutationID), std::move(groupOrder), std::move(stationOrder)},
        std::optional<QString>(token), std::move(cancellation));
}
