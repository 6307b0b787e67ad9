#pragma once

// What the by-hand measures of the views share: the processor time of the
// whole process, and a pause that keeps the event loop running.

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

namespace BenchmarkSupport {

// CPU seconds of the whole process (every thread) so far.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace BenchmarkSupport
