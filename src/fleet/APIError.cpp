/*
 * Builds the error values of the fleet API on top of DescribedError. Each APIError factory fixes a
 * kind and a description. Only networkError passes on a real transport code; the other factories
 * use UnknownNetworkError.
 */
#include "fleet/APIError.h"

namespace vigilex {

APIError::APIError(Kind kind, QString description, QNetworkReply::NetworkError code)
    : DescribedError(std::move(description)), m_kind(kind), m_code(code)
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
    : DescribedError(description), m_kind(kind), m_code(code)
{
}

// Example: the parser text "unterminated object" gives "The data couldn't be read because it isn't
// valid JSON (unterminated object)."
JsonSyntaxError::JsonSyntaxError(const QString &parserError)
    : DescribedError(QStringLiteral("The data couldn't be read because it isn't valid JSON (%1).").arg(parserError))
{
}

} // namespace vigilex
