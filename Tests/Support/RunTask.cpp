#include "Support/RunTask.h"

#include <vector>

namespace TestSupport::detail {

void keepAlive(QCoro::Task<void> task)
{
    // A task that outlived its limit still references its outcome; keep its
    // frame so that a late resumption does not touch freed memory.
    static std::vector<QCoro::Task<void>> abandoned;
    abandoned.push_back(std::move(task));
}

} // namespace TestSupport::detail
