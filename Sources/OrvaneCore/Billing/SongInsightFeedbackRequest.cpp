/*
 * Converts a feedback body to and from JSON, with two required texts and two that may be absent.
 */
#include "OrvaneCore/Billing/SongInsightFeedbackRequest.h"

#include "OrvaneCore/Support/Json.h"

SongInsightFeedbackRequest SongInsightFeedbackRequest::fromJson(const QJsonObject &object)
{
    SongInsightFeedbackRequest request;
    request.cacheKey = Json::requireString(object, u"cacheKey");
    // The code is taken as plain text and not compared with a list of known ones, so an unfamiliar
    // code survives decoding and encoding unchanged.
    request.feedbackType = Json::requireString(object, u"feedbackType");
    request.description = Json::optionalString(object, u"description");
    request.contact = Json::optionalString(object, u"contact");
    return request;
}

QJsonObject SongInsightFeedbackRequest::toJson() const
{
    QJsonObject object{
        {QStringLiteral("cacheKey"), cacheKey},
        {QStringLiteral("feedbackType"), feedbackType},
    };
    Json::putOptional(object, QStringLiteral("description"), description);
    Json::putOptional(object, QStringLiteral("contact"), contact);
    return object;
}
