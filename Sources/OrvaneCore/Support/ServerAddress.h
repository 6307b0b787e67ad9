#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Base addresses of servers that receive secrets (session tokens, codes,
// identities). Only https, or plain http to a loopback address, is accepted,
// without user info, query or fragment.
namespace ServerAddress {

std::optional<QUrl> validatedBaseURL(const QString &text);
bool isAcceptable(const QUrl &url);
bool isLoopbackHost(const QString &host);

// Joins an endpoint path to a base address as text: "https://h/api" and
// "https://h/api/" with "v1/x" (or "/v1/x") both give "https://h/api/v1/x".
QUrl joined(const QUrl &base, const QString &path);

} // namespace ServerAddress
