#pragma once

#include "core/DescribedError.h"

#include <QNetworkReply>
#include <QString>

#include <exception>

namespace vigilex {

// The fleet client's error. Its description is a short English sentence that callers show or log
// unchanged; it never carries a secret.
class APIError : public DescribedError
{
public:
    enum class Kind { NetworkError, ServerError, InvalidURL, InvalidResponse };

    // A transport failure (no connection, time-out, TLS failure, cancellation): the description is the
    // transport's own.
    static APIError networkError(const QString &transportDescription,
                                 QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError);
    // A failure reported by the server, or a reply that could not be read: the text itself.
    static APIError serverError(const QString &message);
    static APIError invalidURL();
    // Declared for completeness; no request of the fleet client raises it.
    static APIError invalidResponse();

    Kind kind() const { return m_kind; }
    // The transport error code of a networkError (UnknownNetworkError otherwise).
    QNetworkReply::NetworkError networkCode() const { return m_code; }

private:
    APIError(Kind kind, QString description, QNetworkReply::NetworkError code);

    Kind m_kind;
    QNetworkReply::NetworkError m_code;
};

// A failure of a payload transfer that is passed on unchanged rather than wrapped in APIError: the
// transport's own error, or the error of the local file the body is built in or landed in.
class TransferFailure : public DescribedError
{
public:
    enum class Kind { Transport, File };

    TransferFailure(Kind kind, const QString &description, QNetworkReply::NetworkError code = QNetworkReply::NoError);

    Kind kind() const { return m_kind; }
    QNetworkReply::NetworkError networkCode() const { return m_code; }

private:
    Kind m_kind;
    QNetworkReply::NetworkError m_code;
};

// A reply that should have been JSON and is not (the fleet alerts read): the parser's own error.
class JsonSyntaxError : public DescribedError
{
public:
    explicit JsonSyntaxError(const QString &parserError);
};

} // namespace vigilex
