/*
 * Talks to the product server. Each public call builds a Request with jsonPost() or getRequest(),
 * passes it to the local send(), and decodes the returned body. send() turns transport failures
 * and unsuccessful HTTP statuses into BillingClientError, so the decoders see only successful
 * bodies. The session is shared with every running send(), and the coroutines read members only
 * before they wait; a client that made its own session can therefore be destroyed while a request
 * is under way.
 */
#include "Billing/BillingClient.h"

#include "OrvaneCore/Billing/SongInsightFeedbackRequest.h"
#include "OrvaneCore/Support/Http.h"
#include "OrvaneCore/Support/Json.h"
#include "OrvaneCore/Support/ProductServerAddress.h"
#include "OrvaneCore/Support/Text.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

using FailureKind = BillingNetworkFailure::Kind;

// --- error texts of HTTP answers -----------------------------------------------

bool isHTMLResponse(const QString &text)
{
    // Lowercasing first makes the two searches independent of case, and the markers may stand
    // anywhere in the text, for instance after a comment.
    const QString lower = text.toLower();
    return lower.contains(u"<!doctype html") || lower.contains(u"<html");
}

// The pattern must contain a capture group, because group 1 is what is returned, trimmed. An
// invalid pattern counts as no match.
std::optional<QString> firstMatch(const QString &pattern, const QString &text)
{
    const QRegularExpression expression(
        pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return Text::trimmed(match.captured(1));
}

// The text of the first paragraph that begins with `needle`, after it.
std::optional<QString> firstHTMLParagraph(const QString &needle, const QString &html)
{
    // From "<p>Message: Not found</p>" this yields "Not found". The text may not contain "<", so a
    // paragraph with nested tags does not match. The needle is escaped to be taken literally.
    return firstMatch(QStringLiteral("<p>\\s*") + QRegularExpression::escape(needle) + QStringLiteral("\\s*([^<]+)</p>"),
                      html);
}

std::optional<QString> firstHTMLTagContent(const QString &tag, const QString &html)
{
    const QString escaped = QRegularExpression::escape(tag);
    // The part before ">" lets the tag carry attributes, as in an h1 with a class. As above,
    // content with nested tags does not match.
    return firstMatch(QStringLiteral("<") + escaped + QStringLiteral("[^>]*>\\s*([^<]+)\\s*</") + escaped
                          + QStringLiteral(">"),
                      html);
}

bool isMusicIntegrationRequest(const QUrl &url)
{
    if (url.isEmpty())
        return false;
    // Only the path is examined, so the same words in a host name or a query have no effect.
    const QString path = url.path();
    return path.contains(u"/integrations/netease") || path.contains(u"/integrations/qqmusic");
}

// The server's own message of a JSON error body: "message", else "error".
std::optional<QString> serverErrorMessage(const QByteArray &body)
{
    try {
        const QJsonObject object = Json::parseObject(body);
        // Blank texts count as missing: an empty "message" beside an "error" of "expired" gives
        // "expired". If Json rejects the body, the result is nullopt and httpErrorMessage() shows
        // the raw text.
        const QString message = Text::trimmed(Json::optionalString(object, u"message").value_or(QString()));
        const QString error = Text::trimmed(Json::optionalString(object, u"error").value_or(QString()));
        if (!message.isEmpty())
            return message;
        if (!error.isEmpty())
            return error;
    } catch (const DecodingError &) {
    }
    return std::nullopt;
}

// Builds the text of an HTTP error from the most specific source available: the server's JSON
// message, the plain body, a detail found in an HTML page, or just the status code when the body
// is empty or not valid UTF-8.
QString httpErrorMessage(int statusCode, const QByteArray &body, const QUrl &url)
{
    const QString urlText = url.isEmpty() ? QStringLiteral("<unknown url>") : billingDisplayURL(url);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy and does its work in this conversion to QString, so hasError() tells
    // something only after this line. In stateless mode a character cut off at the end of the body
    // also counts as an error.
    const QString decoded = decoder.decode(body);
    const QString text = decoder.hasError() ? QString() : Text::trimmed(decoded);
    if (text.isEmpty())
        return urlText + QStringLiteral(" 返回 HTTP ") + QString::number(statusCode);

    if (!isHTMLResponse(text))
        return serverErrorMessage(body).value_or(text);

    // The searches run from the most telling text to the most general: the "Message:" paragraph,
    // then the title, then the heading.
    std::optional<QString> found = firstHTMLParagraph(QStringLiteral("Message:"), text);
    if (!found)
        found = firstHTMLTagContent(QStringLiteral("title"), text);
    if (!found)
        found = firstHTMLTagContent(QStringLiteral("h1"), text);
    const QString detail = found.value_or(QStringLiteral("HTML 错误页"));
    // A 404 on a music integration path gets its own text, which says that the server may lack the
    // endpoint. It is tested before the general answer below, which would otherwise cover it.
    if (statusCode == 404 && isMusicIntegrationRequest(url))
        return urlText + QStringLiteral(" 接口不存在（") + detail + QStringLiteral("）。线上服务可能未部署最新版本。");
    return urlText + QStringLiteral(" 返回 ") + detail;
}

// --- transport -------------------------------------------------------------------

BillingNetworkFailure networkFailure(const Http::Failure &failure, const QUrl &url)
{
    // There is no default, so a compiler can point out a failure kind that is added later. The
    // last two kinds have no counterpart and leave the switch to be described by text.
    switch (failure.kind) {
    case Http::Failure::Kind::cancelled: return BillingNetworkFailure::make(FailureKind::cancelled);
    case Http::Failure::Kind::timedOut: return BillingNetworkFailure::make(FailureKind::timedOut);
    case Http::Failure::Kind::cannotConnect: return BillingNetworkFailure::make(FailureKind::cannotConnect);
    case Http::Failure::Kind::hostNotFound: return BillingNetworkFailure::make(FailureKind::hostNotFound);
    case Http::Failure::Kind::connectionLost: return BillingNetworkFailure::make(FailureKind::connectionLost);
    case Http::Failure::Kind::tooLarge: return BillingNetworkFailure::make(FailureKind::responseTooLarge);
    case Http::Failure::Kind::notConnected: return BillingNetworkFailure::make(FailureKind::notConnectedToInternet);
    case Http::Failure::Kind::refusedURL:
    case Http::Failure::Kind::other: break;
    }
    // Qt's own text; it may name the URL, which is shown without its query.
    QString text = failure.detail;
    // The text may hold the URL in encoded or in readable form, so both are replaced. The query
    // has to go because GET requests carry the user and device IDs in it.
    text.replace(url.toString(QUrl::FullyEncoded), billingDisplayURL(url));
    text.replace(url.toString(), billingDisplayURL(url));
    return BillingNetworkFailure{FailureKind::other, text};
}

// The parameters are taken by value because a coroutine's references could dangle once it waits.
// Its own share of the session keeps a client-owned manager alive until the exchange ends.
QCoro::Task<QByteArray> send(std::shared_ptr<QNetworkAccessManager> session, BillingClient::Request request,
                             CancellationToken cancellation)
{
    // This copy is still needed for the error texts after the request has been moved away.
    const QUrl url = request.url;
    Http::Request httpRequest;
    httpRequest.method = request.method;
    httpRequest.url = url;
    httpRequest.headers = request.headers;
    httpRequest.body = request.body;
    // The time-out bounds both a stall and the whole exchange.
    httpRequest.limits.totalTimeout = request.timeout;
    httpRequest.limits.idleTimeout = request.timeout;
    httpRequest.limits.maximumBodySize = BillingClient::maximumResponseBytes;
    // Redirects are limited to the same origin, which keeps the user's IDs and any bearer token
    // with the server they were sent to.
    httpRequest.limits.redirects = Http::Redirects::sameOrigin;

    const Http::Result result = co_await Http::send(*session, std::move(httpRequest), std::move(cancellation));
    // Two separate failures: no HTTP answer at all gives a network error, while an answer with an
    // unsuccessful status gives an HTTP error that carries the status.
    if (!result.hasResponse())
        throw BillingClientError::networkError(url, networkFailure(result.failure(), url));
    const Http::Response &response = result.response();
    if (!response.isSuccess())
        throw BillingClientError::httpError(response.status, httpErrorMessage(response.status, response.body, url));
    co_return response.body;
}

// --- query texts -------------------------------------------------------------------

// Every character outside the unreserved set is percent-encoded, "+", "&",
// "=" and "#" included, so the server reads each value back exactly.
QByteArray queryText(const QList<std::pair<QString, QString>> &items)
{
    QByteArray text;
    for (const auto &[name, value] : items) {
        if (!text.isEmpty())
            text += '&';
        // Names are encoded like values, so the "&" and "=" added here are the only bare ones:
        // title "A&B" becomes "title=A%26B".
        text += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

// The shortest decimal text that reads back as the same double, always with a
// fraction or an exponent: 215 → "215.0", 215.5 → "215.5", 1e-05, 1e+16.
QString decimalText(double value)
{
    // Infinity and NaN have no decimal form and would be spoiled by the ".0" added below.
    if (!std::isfinite(value))
        return QString::number(value);
    const double magnitude = std::fabs(value);
    // Zero is kept out of this branch, as it is below 1e-4 but should read "0.0". A value of
    // 0.00005 takes it and gives "5e-05".
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 9007199254740992.0))
        return QString::number(value, 'e', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// --- answers -------------------------------------------------------------------------

std::optional<ServerLyricsResolution> lyricsResolution(const QJsonObject &envelope)
{
    // Decoded in full first: a malformed answer fails whatever its status.
    const QString status = Json::requireString(envelope, u"status");
    const qint64 schemaVersion = Json::requireInteger(envelope, u"schemaVersion");
    const qint64 rulesetVersion = Json::requireInteger(envelope, u"rulesetVersion");
    const std::optional<QString> title = Json::optionalString(envelope, u"title");
    const std::optional<QString> artist = Json::optionalString(envelope, u"artist");
    const std::optional<QString> album = Json::optionalString(envelope, u"album");
    const std::optional<QString> lyrics = Json::optionalString(envelope, u"lyrics");
    const std::optional<LyricSourceReference> source = Json::optional(
        envelope, u"source", [](const QJsonValue &value) { return LyricSourceReference::fromJson(Json::toObject(value)); });
    const std::optional<double> confidence = Json::optionalDouble(envelope, u"confidence");
    const QStringList reasonCodes = Json::requireStringList(envelope, u"reasonCodes");

    // Any other status is an ordinary "no lyrics" result, reported as nullopt and not as an error.
    if (status != u"matched")
        return std::nullopt;
    const auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    // A match must be complete: a missing or empty title, artist or lyrics, a missing source,
    // another schema or a ruleset of 0 makes the answer invalid. Album and confidence may be
    // absent and become an empty text and 0 below.
    if (schemaVersion != 1 || rulesetVersion <= 0 || !present(title) || !present(artist) || !present(lyrics) || !source)
        throw BillingClientError::invalidResponse();
    return ServerLyricsResolution{
        1, rulesetVersion, *title, *artist, album.value_or(QString()), *lyrics, *source, confidence.value_or(0),
        reasonCodes,
    };
}

std::optional<BillingClient::ReconciledRecognitionMetadata> reconciledMetadata(const QJsonObject &answer)
{
    const QString status = Json::requireString(answer, u"status");
    const std::optional<QString> title = Json::optionalString(answer, u"title");
    const std::optional<QString> artist = Json::optionalString(answer, u"artist");
    const std::optional<QString> platformText = Json::optionalString(answer, u"platform");
    const std::optional<QString> songID = Json::optionalString(answer, u"songID");

    // Unlike in lyricsResolution(), a match with a missing field is treated as no result and
    // raises no error.
    if (status != u"matched" || !title || !artist || !platformText || !songID)
        return std::nullopt;
    // A platform this program does not know cannot form a source reference, so the whole match is
    // dropped.
    const std::optional<LyricPlatform> platform = lyricPlatformFromString(*platformText);
    if (!platform)
        return std::nullopt;
    return BillingClient::ReconciledRecognitionMetadata{*title, *artist, LyricSourceReference{*platform, *songID}};
}

} // namespace

BillingClient::BillingClient(QUrl baseURL, QNetworkAccessManager *session)
    : m_baseURL(std::move(baseURL))
{
    // The address is checked before anything else is set up, and a refused one throws
    // std::invalid_argument, not BillingClientError.
    if (!ProductServerAddress::fromURL(m_baseURL))
        throw std::invalid_argument("the product server's address must be https, or http to this computer");
    // A session passed in is only borrowed: the empty deleter leaves it to the caller, who must
    // keep it alive until the client and its running requests are done. Without one, the client
    // makes its own and shares ownership with each send().
    if (session)
        m_session = std::shared_ptr<QNetworkAccessManager>(session, [](QNetworkAccessManager *) {});
    else
        m_session = std::shared_ptr<QNetworkAccessManager>(makeSession());
}

BillingClient::~BillingClient() = default;

std::unique_ptr<QNetworkAccessManager> BillingClient::makeSession()
{
    return Http::makeNetworkAccessManager(Http::ProxyPolicy::none);
}

QUrl BillingClient::endpointURL(const QString &path) const
{
    return Http::joined(m_baseURL, path);
}

// Runs a request that the caller has put together, with the same time-outs, size limit and error
// mapping as the calls below.
QCoro::Task<QByteArray> BillingClient::perform(Request request, CancellationToken cancellation) const
{
    return send(m_session, std::move(request), std::move(cancellation));
}

BillingClient::Request BillingClient::jsonPost(const QString &path, const QByteArray &body,
                                               std::chrono::milliseconds timeout) const
{
    Request request;
    request.method = QByteArrayLiteral("POST");
    request.url = endpointURL(path);
    // More headers can be appended to the returned request before it is sent, as
    // recognizeAILyrics() does for its token.
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = body;
    request.timeout = timeout;
    return request;
}

BillingClient::Request BillingClient::getRequest(const QString &path, const QueryItems &query,
                                                 std::chrono::milliseconds timeout) const
{
    Request request;
    // The URL is joined from encoded bytes and parsed strictly, so the escapes made by queryText()
    // stay as they are; a query set as plain text could lose the difference between "+" and "%2B".
    // The path must not bring a query of its own, because "?" is added here.
    request.url = QUrl::fromEncoded(endpointURL(path).toEncoded() + '?' + queryText(query), QUrl::StrictMode);
    request.timeout = timeout;
    return request;
}

QCoro::Task<std::optional<ServerLyricsResolution>> BillingClient::resolveLyrics(ServerLyricsRequest request,
                                                                               CancellationToken cancellation) const
{
    // The short limit of 2.5 seconds covers the whole exchange; when it runs out, the call throws
    // and does not return nullopt.
    Request post = jsonPost(QStringLiteral("v1/lyrics/resolve"), Json::serialize(request.toJson()), 2500ms);
    const QByteArray body = co_await send(m_session, std::move(post), std::move(cancellation));
    // nullopt means that the server answered without a match. A malformed body throws from the
    // JSON helpers, and that error is not converted here.
    co_return lyricsResolution(Json::parseObject(body));
}

QCoro::Task<std::optional<BillingClient::ReconciledRecognitionMetadata>> BillingClient::reconcileRecognitionMetadata(
    QString appUserID, QString deviceID, QString title, QString artist, CancellationToken cancellation) const
{
    const QJsonObject object{
        {QStringLiteral("appUserID"), appUserID},
        {QStringLiteral("deviceID"), deviceID},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("rulesetVersion"), 1},
    };
    // This call may take up to 10 seconds, four times the limit for resolving lyrics.
    Request post = jsonPost(QStringLiteral("recognition/metadata/reconcile"), Json::serialize(object), 10s);
    const QByteArray body = co_await send(m_session, std::move(post), std::move(cancellation));
    co_return reconciledMetadata(Json::parseObject(body));
}

QCoro::Task<SongInsightResponse> BillingClient::fetchSongInsight(
    QString appUserID, QString deviceID, std::optional<QString> trackID, QString title, QString artist,
    std::optional<QString> album, std::optional<double> duration, std::optional<LyricSourceReference> lyricSource,
    bool retry, CancellationToken cancellation) const
{
    QList<std::pair<QString, QString>> items{
        {QStringLiteral("app_user_id"), appUserID},
        {QStringLiteral("device_id"), deviceID},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
    };
    // A track ID from the caller wins. An empty one counts as missing, and then the lyric source
    // supplies an ID of the form "platform:songID"; with neither, the parameter is left out.
    if (trackID && !trackID->isEmpty())
        items.append({QStringLiteral("track_id"), *trackID});
    else if (lyricSource)
        items.append({QStringLiteral("track_id"), toString(lyricSource->platform) + u':' + lyricSource->songID});
    if (album && !album->isEmpty())
        items.append({QStringLiteral("album"), *album});
    // A known duration is sent even when it is 0, as "0.0"; a missing one leaves the parameter
    // out.
    if (duration)
        items.append({QStringLiteral("duration"), decimalText(*duration)});
    // The lyric source is sent in its own two parameters as well, whichever ID was chosen for
    // "track_id" above.
    if (lyricSource) {
        items.append({QStringLiteral("lyric_platform"), toString(lyricSource->platform)});
        items.append({QStringLiteral("lyric_song_id"), lyricSource->songID});
    }
    // The parameter appears only for a retry; there is no "0" form.
    if (retry)
        items.append({QStringLiteral("retry"), QStringLiteral("1")});

    Request get = getRequest(QStringLiteral("song-insights"), items, 2500ms);
    const QByteArray body = co_await send(m_session, std::move(get), std::move(cancellation));
    co_return SongInsightResponse::fromJson(Json::parseObject(body));
}

QCoro::Task<void> BillingClient::submitFeedback(QString cacheKey, QString feedbackType,
                                                std::optional<QString> description, std::optional<QString> contact,
                                                CancellationToken cancellation) const
{
    const SongInsightFeedbackRequest feedback{cacheKey, feedbackType, description, contact};
    Request post = jsonPost(QStringLiteral("song-insights/feedback"), Json::serialize(feedback.toJson()), defaultTimeout);
    // The answer's body is ignored. Returning without an exception is the only sign that the
    // feedback was accepted.
    co_await send(m_session, std::move(post), std::move(cancellation));
}

QCoro::Task<AILyricsRecognitionResponse> BillingClient::recognizeAILyrics(AILyricsUpload upload,
                                                                          CancellationToken cancellation) const
{
    // A token of nothing but blanks counts as no token, so it cannot lead to an empty
    // Authorization header.
    const QString token = Text::trimmed(upload.sessionToken.value_or(QString()));
    // Base64 turns every 3 bytes of audio into 4 characters, so the body is about a third larger
    // than the recording, and both are held in memory while it is built.
    QJsonObject object{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("mimeType"), QStringLiteral("audio/wav")},
        {QStringLiteral("audioBase64"), QString::fromLatin1(upload.wavData.toBase64())},
        {QStringLiteral("languageHint"), QStringLiteral("zh")},
    };
    // The request identifies the user in one way only: by the bearer token if there is one,
    // otherwise by the two IDs in the body. This must be settled before the body is serialised
    // below.
    if (token.isEmpty()) {
        object.insert(QStringLiteral("appUserID"), upload.identity.appUserID);
        object.insert(QStringLiteral("deviceID"), upload.identity.deviceID);
    }
    Request post = jsonPost(QStringLiteral("v1/recognition/ai"), Json::serialize(object), m_aiLyricsRecognitionTimeout);
    if (!token.isEmpty())
        post.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});

    const QByteArray body = co_await send(m_session, std::move(post), std::move(cancellation));
    AILyricsRecognitionResponse response = AILyricsRecognitionResponse::fromJson(Json::parseObject(body));
    // The answer is decoded in full before this check, so a missing field is reported as a
    // decoding error first. The status is not tested: "no_match" and "unavailable" are returned as
    // normal responses for the caller to handle.
    if (response.schemaVersion != 1 || response.method != u"lyrics_asr")
        throw BillingClientError::invalidResponse();
    co_return response;
}
