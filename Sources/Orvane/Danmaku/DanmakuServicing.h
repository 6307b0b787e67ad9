#pragma once

#include "Billing/BillingIdentity.h"
#include "OrvaneCore/Danmaku/DanmakuMessage.h"
#include "OrvaneCore/Support/CancellationToken.h"

#include <QCoroTask>
#include <QString>

// The danmaku server as the controller uses it. Failures are
// DanmakuClientError; a cancelled call ends in CancellationError.
class DanmakuServicing
{
public:
    virtual ~DanmakuServicing();

    // The station's messages after `after`, the new cursor and the listener count.
    virtual QCoro::Task<DanmakuSnapshot> fetch(QString stationID, QString deviceID, qint64 after,
                                               CancellationToken cancellation = CancellationToken()) = 0;
    // Posts a text; answers the message as the server stored it.
    virtual QCoro::Task<DanmakuMessage> postText(QString stationID, BillingIdentity identity, QString content,
                                                 CancellationToken cancellation = CancellationToken()) = 0;
    // Posts a quick reaction; answers the stored message.
    virtual QCoro::Task<DanmakuMessage> postReaction(QString stationID, BillingIdentity identity,
                                                     DanmakuReaction reaction,
                                                     CancellationToken cancellation = CancellationToken()) = 0;
};
