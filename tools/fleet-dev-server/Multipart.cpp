/*
 * Reads multipart/form-data request bodies byte for byte. multipartBoundary pulls the boundary out
 * of a Content-Type value. parseMultipart then walks the body one delimiter at a time: for each
 * part it reads the header lines, requires a form-data Content-Disposition with a name, and cuts
 * the content off at the next CRLF-prefixed delimiter. headerParameters is the tokenizer both of
 * them use for header values that carry quoted parameters. Any structural problem gives no result
 * at all, never a partial list of parts.
 */
#include "Multipart.h"

namespace vigilex::devserver {

std::pair<QByteArray, std::map<QByteArray, QByteArray>> headerParameters(const QByteArray &value)
{
    // Starts with one empty token so the first segment, the disposition kind or media type,
    // collects before any semicolon; quote characters themselves are dropped from every token.
    std::vector<QByteArray> tokens(1);
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash inside quotes takes the next byte literally, so name="a\"b" stores a"b; a
        // lone backslash at the very end falls through and is kept.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            tokens.back() += value[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        // Only semicolons outside quotes split, so name="a;b" stays one token.
        if (c == ';' && !quoted) {
            tokens.emplace_back();
            continue;
        }
        if (c != '"')
            tokens.back() += c;
    }
    std::map<QByteArray, QByteArray> parameters;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const qsizetype equals = tokens[i].indexOf('=');
        // equals > 0 skips tokens with no '=' or with an empty name; values keep their case, and a
        // later parameter of the same name overwrites an earlier one.
        if (equals > 0)
            parameters[tokens[i].left(equals).trimmed().toLower()] = tokens[i].mid(equals + 1).trimmed();
    }
    return {tokens.front().trimmed().toLower(), parameters};
}

std::optional<std::vector<FormPart>> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    const QByteArray delimiter = "--" + boundary;
    const QByteArray nextDelimiter = "\r\n" + delimiter;
    // Anything before the first delimiter is a preamble and ignored.
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf(nextDelimiter);
    if (pos < 0)
        return std::nullopt;
    // Steps past whichever delimiter form was found, leaving pos at the two bytes that tell a
    // closing delimiter from a following part.
    pos += body.startsWith(delimiter) ? delimiter.size() : nextDelimiter.size();
    std::vector<FormPart> parts;
    for (;;) {
        // For boundary XY the body ends with "--XY--"; anything after that closing marker is never
        // looked at.
        if (body.mid(pos, 2) == "--")
            return parts; // the closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        FormPart part;
        bool hasDisposition = false;
        // Header lines up to the empty line.
        for (;;) {
            const qsizetype lineEnd = body.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return std::nullopt;
            const QByteArray line = body.mid(pos, lineEnd - pos);
            pos = lineEnd + 2;
            if (line.isEmpty())
                break;
            const qsizetype colon = line.indexOf(':');
            // A header line with no name before its colon makes the whole body malformed.
            if (colon <= 0)
                return std::nullopt;
            // Headers other than Content-Disposition, such as a part's Content-Type, are skipped.
            if (line.left(colon).trimmed().toLower() != "content-disposition")
                continue;
            const auto [kind, parameters] = headerParameters(line.mid(colon + 1));
            if (kind != "form-data" || !parameters.count("name"))
                return std::nullopt;
            hasDisposition = true;
            part.name = QString::fromUtf8(parameters.at("name"));
            if (parameters.count("filename"))
                part.filename = QString::fromUtf8(parameters.at("filename"));
        }
        if (!hasDisposition)
            return std::nullopt;
        // Content runs up to the CRLF in front of the next delimiter, so that CRLF belongs to the
        // delimiter and not to the part; a body with no further delimiter is rejected.
        const qsizetype end = body.indexOf(nextDelimiter, pos);
        if (end < 0)
            return std::nullopt;
        part.content = body.mid(pos, end - pos);
        parts.push_back(std::move(part));
        pos = end + nextDelimiter.size();
    }
}

std::optional<QByteArray> multipartBoundary(const QString &contentType)
{
    const auto [kind, parameters] = headerParameters(contentType.toUtf8());
    // An empty boundary is refused, since the delimiter would then be a bare "--".
    if (kind != "multipart/form-data" || !parameters.count("boundary") || parameters.at("boundary").isEmpty())
        return std::nullopt;
    return parameters.at("boundary");
}

} // namespace vigilex::devserver
