#include "OrvaneCore/Support/Log.h"

#include <cstdio>
#include <mutex>

namespace Log {

void line(const QString &prefix, const QString &message)
{
    static std::mutex mutex;
    const QByteArray text = (prefix + message).toUtf8();
    const std::lock_guard lock(mutex);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace Log
