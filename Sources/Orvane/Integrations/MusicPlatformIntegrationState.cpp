#include "Integrations/MusicPlatformIntegrationState.h"

#include "Billing/BillingClientError.h"

QString NetEaseLibraryActionTimeoutError::description() const
{
    return QStringLiteral("网易云音乐响应超时，请稍后再试");
}

QString QQMusicLibraryActionTimeoutError::description() const
{
    return QStringLiteral("QQ 音乐响应超时，请稍后再试");
}

bool isMusicServiceRequestCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (const BillingClientError &billingError) {
        // The client keeps the cause of a transport failure as its kind; a
        // request aborted because its token was cancelled is `cancelled`.
        const std::optional<BillingNetworkFailure> failure = billingError.networkFailure();
        return billingError.kind() == BillingClientError::Kind::networkError && failure
            && failure->kind == BillingNetworkFailure::Kind::cancelled;
    } catch (...) {
        return false;
    }
}
