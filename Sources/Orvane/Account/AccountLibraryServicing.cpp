/*
 * Supplies default bodies for fetching changes and for deleting and clearing history, so an
 * implementation may leave them out; each fails with networkError.
 */
#include "Account/AccountLibraryServicing.h"

#include "Account/AccountClientError.h"

QCoro::Task<AccountLibrarySyncResponse> AccountLibrarySyncServicing::fetchLibraryChanges(qint64, qint64, QString,
                                                                                          CancellationToken) const
{
    throw AccountClientError::networkError();
    // Never reached, but co_return makes the function a coroutine: the error then travels through
    // the task instead of leaving the call directly.
    co_return {};
}

QCoro::Task<AccountRecognitionDeleteResponse> AccountRecognitionLibraryServicing::deleteRecognitionHistory(
    QUuid, QString, QString, CancellationToken) const
{
    throw AccountClientError::networkError();
    co_return {};
}

QCoro::Task<AccountRecognitionClearResponse> AccountRecognitionLibraryServicing::clearRecognitionHistory(
    QString, QString, CancellationToken) const
{
    throw AccountClientError::networkError();
    co_return {};
}
