#pragma once

#include <QString>

// Whether the product server is asked to reconcile a recognised title and
// artist: a romanised or English title (at least 3 characters after trimming,
// ASCII only) sung by an artist whose name holds a Chinese character
// (U+3400 to U+9FFF).
bool shouldAttemptRecognitionMetadataReconciliation(const QString &title, const QString &artist);
