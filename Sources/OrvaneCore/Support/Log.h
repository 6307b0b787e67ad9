#pragma once

#include <QString>

namespace Log {

// One diagnostic line on standard output: the component prefix (such as
// "StreamSampler: ") followed by the message. Never pass secrets.
void line(const QString &prefix, const QString &message);

} // namespace Log
