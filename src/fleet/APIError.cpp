#include "fleet/APIError.h"

namespace vigilex {

APIError::APIError(Kind kind, QString description, QNetworkReply::NetworkError code)
    : m_kind(kind), m_description(std::move(description)), m_utf8(m_description.toUtf8()), m_code(code)
{
}

APIError APIError::networkError(const QString &transportDescription, QNetworkReply::NetworkError code)
{
    return APIError(Kind::NetworkError, transportDescription, code);
}

APIError APIError::serverError(const QString &message)
{
    return APIError(Kind::ServerError, message, QNetworkReply::UnknownNetworkError);
}

APIError APIError::invalidURL()
{
    return APIError(Kind::InvalidURL, QStringLiteral("Invalid URL"), QNetworkReply::UnknownNetworkError);
}

APIError APIError::invalidResponse()
{
    return APIError(Kind::InvalidResponse, QStringLiteral("Invalid server response"),
                    QNetworkReply::UnknownNetworkError);
}

TransferFailure::TransferFailure(Kind kind, const QString &description, QNetworkReply::NetworkError code)
    : m_kind(kind), m_description(description), m_utf8(description.toUtf8()), m_code(code)
{
}

JsonSyntaxError::JsonSyntaxError(const QString &parserError)
    : m_description(QStringLiteral("The data couldn't be read because it isn't valid JSON (%1).").arg(parserError)),
      m_utf8(m_description.toUtf8())
{
}

QString errorDescription(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const APIError *>(&error)) {
        return api->description();
    }
    if (const auto *transfer = dynamic_cast<const TransferFailure *>(&error)) {
        return transfer->description();
    }
    if (const auto *json = dynamic_cast<const JsonSyntaxError *>(&error)) {
        return json->description();
    }
    return QString::fromUtf8(error.what());
}

} // namespace vigilex
