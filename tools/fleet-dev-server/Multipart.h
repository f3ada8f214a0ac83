#pragma once

// multipart/form-data bodies, read byte for byte.

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vigilex::devserver {

// One part of a multipart/form-data body.
struct FormPart
{
    QString name;
    std::optional<QString> filename;
    QByteArray content;
};

// Splits a header value such as `form-data; name="a;b"; filename=x` at the semicolons outside
// quotation marks; answers the first token and the parameters (names lower-cased, quotes removed,
// backslash escapes inside quotes undone).
std::pair<QByteArray, std::map<QByteArray, QByteArray>> headerParameters(const QByteArray &value);

// The parts of a multipart/form-data body with this boundary; none when the body is malformed.
std::optional<std::vector<FormPart>> parseMultipart(const QByteArray &body, const QByteArray &boundary);

// The boundary named in a multipart/form-data content type.
std::optional<QByteArray> multipartBoundary(const QString &contentType);

} // namespace vigilex::devserver
