#pragma once

// A library sync coordinator of one kind over a recording service and files
// in a temporary folder, with a clock the test moves by hand.

#include "Orvane/Account/RecordingLibraryService.h"

#include "OrvaneCore/Support/AtomicFile.h"
#include "OrvaneCore/Support/Timestamp.h"
#include "Support/RunTask.h"
#include "Support/TempFolder.h"

#include <memory>
#include <optional>

namespace AccountTestSupport {

inline const QString accountID = QStringLiteral("account-1");
inline const QString token = QStringLiteral("token-1");

// `Repository` is built from the account library folder and the guest's
// library file (`libraryFile` in the folder); `listing` is the service's
// answer whose cursor a first full run starts from.
template <typename Coordinator, typename Repository, auto listing>
struct SyncCoordinatorFixture
{
    SyncCoordinatorFixture(Timestamp start, QString libraryFile)
        : now(start), m_libraryFile(std::move(libraryFile))
    {
    }

    TestSupport::TempFolder folder;
    std::shared_ptr<RecordingLibraryService> service = std::make_shared<RecordingLibraryService>();
    Timestamp now;

    Repository repository() const
    {
        return Repository(folder.filePath(QStringLiteral("AccountLibrary")), folder.filePath(m_libraryFile));
    }
    std::unique_ptr<Coordinator> make(std::optional<QString> account = std::nullopt)
    {
        return std::make_unique<Coordinator>(repository(), service, std::move(account), [this] { return now; });
    }
    // A coordinator signed in with a token, its first (full) run done.
    std::unique_ptr<Coordinator> signedIn(qint64 cursor = 0)
    {
        ((*service).*listing).cursor = cursor;
        auto coordinator = make();
        TestSupport::runTask(coordinator->activateAccount(accountID, token));
        service->calls.clear();
        return coordinator;
    }
    QString accountFile() const { return repository().accountStateURL(accountID); }
    QString guestFile() const { return repository().guestStateURL(); }
    std::optional<QByteArray> bytes(const QString &path) const { return AtomicFile::readIfExists(path); }

private:
    QString m_libraryFile;
};

} // namespace AccountTestSupport
